// Which backend a target names, and a URI made fit to show, its password
// dropped from the user part and from the parameters.
#include "store/store_target.h"

#include "store/clickhouse_store.h"
#include "store/postgres_store.h"
#include "store/sqlite_store.h"

namespace varnel {

bool IsPostgresTarget(std::string_view target) {
  return target.starts_with("postgresql://") || target.starts_with("postgres://");
}

bool IsClickHouseTarget(std::string_view target) { return target.starts_with("clickhouse://"); }

bool IsServerTarget(std::string_view target) {
  return IsPostgresTarget(target) || IsClickHouseTarget(target);
}

std::string TargetForDisplay(std::string_view target) {
  if (!IsServerTarget(target)) return std::string(target);
  // IsServerTarget has just matched a scheme ending in "://", so find succeeds here, and the 3
  // steps past those characters.
  const std::size_t scheme_end = target.find("://") + 3;
  std::string shown(target.substr(0, scheme_end));
  std::string_view rest = target.substr(scheme_end);
  // user:password@host: the user stays, the password goes.
  const std::size_t authority_end = rest.find_first_of("/?");
  // The last '@' ahead of the first '/' or '?' ends the user part, so a password holding an '@'
  // goes whole: "u:p@q@host" is shown as "u@host". An '@' in the path or the parameters is not
  // taken for it.
  const std::size_t at = rest.substr(0, authority_end).rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user_info = rest.substr(0, at);
    shown += user_info.substr(0, user_info.find(':'));
    // The '@' itself stays at the front of the rest, so it is shown again between user and host.
    rest.remove_prefix(at);
  }
  // ...?password=secret&sslmode=require: the parameter goes too.
  const std::size_t query = rest.find('?');
  shown += rest.substr(0, query);
  if (query == std::string_view::npos) return shown;
  std::string_view parameters = rest.substr(query + 1);
  // Stays '?' until a parameter is kept: "?password=x&sslmode=require" becomes "?sslmode=require",
  // and a password standing alone leaves no '?' behind.
  char separator = '?';
  while (!parameters.empty()) {
    const std::size_t amp = parameters.find('&');
    const std::string_view parameter = parameters.substr(0, amp);
    parameters = amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
    if (parameter.starts_with("password=")) continue;
    shown += separator;
    shown += parameter;
    separator = '&';
  }
  return shown;
}

Status OpenStore(const std::string& target, const StoreWaits& waits,
                 std::unique_ptr<StoreBackend>* store, const StoreNote& note, StoreUse use) {
  if (IsPostgresTarget(target)) return OpenPostgresStore(target, waits, store, note, use);
  if (IsClickHouseTarget(target)) return OpenClickHouseStore(target, waits, store, use);
  // Whatever matched neither scheme ends up here, a mistyped scheme included, and is taken as a
  // file path.
  return OpenSqliteStore(target, waits, store, note, use);
}

}  // namespace varnel
