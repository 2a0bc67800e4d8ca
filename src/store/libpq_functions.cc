/*
 * Loads the PostgreSQL client library by its file name on each platform and fills a table of
 * pointers to its functions. The lookups stop at the first symbol not found, and the caller gets
 * either the full table or nothing, with the reason in `status`.
 */
#include "store/libpq_functions.h"

#include "platform/shared_library.h"

namespace varnel {
namespace {

// The file name of the interface version whose functions the store calls.
#if defined(_WIN32)
constexpr const char* kLibpqName = "libpq.dll";
#elif defined(__APPLE__)
constexpr const char* kLibpqName = "libpq.5.dylib";
#else
// The 5 is the library's ABI version; the plain libpq.so often comes only with development
// packages.
constexpr const char* kLibpqName = "libpq.so.5";
#endif

// Function is deduced from the member passed in, so the cast takes the type libpq-fe.h declares.
// The compiler cannot check that the symbol's name belongs to that member.
template <typename Function>
bool Find(const platform::SharedLibrary& library, const char* symbol, Function& function,
          Status& status) {
  function = reinterpret_cast<Function>(library.Find(symbol, status));
  return function != nullptr;
}

}  // namespace

std::optional<LibpqFunctions> LoadLibpq(Status& status) {
  const std::optional<platform::SharedLibrary> library =
      platform::SharedLibrary::Load(kLibpqName, status);
  if (!library) return std::nullopt;
  LibpqFunctions f{};
  // && stops at the first failure, so no later lookup touches the status it left.
  const bool found = Find(*library, "PQconnectdb", f.connectdb, status) &&
                     Find(*library, "PQstatus", f.status, status) &&
                     Find(*library, "PQerrorMessage", f.error_message, status) &&
                     Find(*library, "PQfinish", f.finish, status) &&
                     Find(*library, "PQsetClientEncoding", f.set_client_encoding, status) &&
                     Find(*library, "PQexec", f.exec, status) &&
                     Find(*library, "PQexecParams", f.exec_params, status) &&
                     Find(*library, "PQresultStatus", f.result_status, status) &&
                     Find(*library, "PQresultErrorMessage", f.result_error_message, status) &&
                     Find(*library, "PQntuples", f.ntuples, status) &&
                     Find(*library, "PQgetvalue", f.get_value, status) &&
                     Find(*library, "PQclear", f.clear, status) &&
                     Find(*library, "PQputCopyData", f.put_copy_data, status) &&
                     Find(*library, "PQputCopyEnd", f.put_copy_end, status) &&
                     Find(*library, "PQgetResult", f.get_result, status);
  if (!found) return std::nullopt;
  return f;
}

}  // namespace varnel
