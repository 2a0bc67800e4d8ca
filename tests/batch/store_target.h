// The stores that the batch tool's database tests run their loads against,
// and their names in the tests' names.
#ifndef VARNEL_TESTS_BATCH_STORE_TARGET_H_
#define VARNEL_TESTS_BATCH_STORE_TARGET_H_

#include <ostream>
#include <string>

namespace varnel::testing {

enum class Target { kSqlite, kPostgres, kClickHouse };

inline std::string TargetName(Target target) {
  switch (target) {
    case Target::kSqlite:
      return "sqlite";
    case Target::kPostgres:
      return "postgres";
    case Target::kClickHouse:
      return "clickhouse";
  }
  return "";
}

inline void PrintTo(Target target, std::ostream* out) { *out << TargetName(target); }

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_BATCH_STORE_TARGET_H_
