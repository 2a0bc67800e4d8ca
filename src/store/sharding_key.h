// Whether a Distributed table's sharding key keeps every copy of a call on one
// shard, where the merges of its ReplacingMergeTree make one row of them.
#ifndef VARNEL_STORE_SHARDING_KEY_H_
#define VARNEL_STORE_SHARDING_KEY_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace varnel {

// Ok when `expression`, the sharding key of the Distributed table
// `table_name` of calls, is made from the columns the call key is made of
// (kKeyPart) alone, through functions that give the same value for the
// same values: every copy of a call then lands on the same shard. Any other
// key is refused, with a message that names it and a key to use instead;
// `shown` names the server.
// The arguments of an engine as system.tables' engine_full gives it:
// "Distributed(cluster, db, calls, cityHash64(call_key))" makes four. Commas
// within parentheses or quotes part none.
std::vector<std::string> EngineArguments(std::string_view engine_full);

[[nodiscard]] Status CheckShardingKey(std::string_view shown, std::string_view table_name,
                                      std::string_view expression);

}  // namespace varnel

#endif  // VARNEL_STORE_SHARDING_KEY_H_
