// libpq loaded as a shared library of its interface version, and its functions
// found by name.
#include "store/libpq_functions.h"

#include <type_traits>

#include "platform/shared_library.h"

namespace varnel {
namespace {

// The interface version whose functions the store calls.
constexpr int kLibpqVersion = 5;

}  // namespace

Status LoadLibpq(LibpqFunctions* functions) {
  platform::SharedLibrary library;
  Status status = platform::SharedLibrary::Load(
      platform::SharedLibrary::FileName("libpq", kLibpqVersion), &library);
  // The first function that is missing names the failure.
  const auto find = [&](const char* symbol, auto* function) {
    void* address = nullptr;
    if (status.ok()) status = library.Find(symbol, &address);
    *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(address);
  };
  LibpqFunctions f{};
  find("PQconnectdb", &f.connectdb);
  find("PQstatus", &f.status);
  find("PQerrorMessage", &f.error_message);
  find("PQfinish", &f.finish);
  find("PQsetClientEncoding", &f.set_client_encoding);
  find("PQexec", &f.exec);
  find("PQexecParams", &f.exec_params);
  find("PQresultStatus", &f.result_status);
  find("PQresultErrorMessage", &f.result_error_message);
  find("PQresultErrorField", &f.result_error_field);
  find("PQntuples", &f.ntuples);
  find("PQcmdTuples", &f.cmd_tuples);
  find("PQgetvalue", &f.get_value);
  find("PQclear", &f.clear);
  find("PQputCopyData", &f.put_copy_data);
  find("PQputCopyEnd", &f.put_copy_end);
  find("PQgetResult", &f.get_result);
  if (status.ok()) *functions = f;
  return status;
}

}  // namespace varnel
