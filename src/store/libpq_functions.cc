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
  find("PQconnectStartParams", &f.connect_start_params);
  find("PQconnectPoll", &f.connect_poll);
  find("PQsocket", &f.socket);
  find("PQstatus", &f.status);
  find("PQerrorMessage", &f.error_message);
  find("PQfinish", &f.finish);
  find("PQsetnonblocking", &f.set_nonblocking);
  find("PQsendQuery", &f.send_query);
  find("PQsendQueryParams", &f.send_query_params);
  find("PQflush", &f.flush);
  find("PQconsumeInput", &f.consume_input);
  find("PQisBusy", &f.is_busy);
  find("PQgetResult", &f.get_result);
  find("PQresultStatus", &f.result_status);
  find("PQresultErrorMessage", &f.result_error_message);
  find("PQresultErrorField", &f.result_error_field);
  find("PQntuples", &f.ntuples);
  find("PQcmdTuples", &f.cmd_tuples);
  find("PQgetvalue", &f.get_value);
  find("PQclear", &f.clear);
  find("PQputCopyData", &f.put_copy_data);
  find("PQputCopyEnd", &f.put_copy_end);
  find("PQgetCopyData", &f.get_copy_data);
  find("PQfreemem", &f.freemem);
  find("PQgetCancel", &f.get_cancel);
  find("PQcancel", &f.cancel);
  find("PQfreeCancel", &f.free_cancel);
  if (status.ok()) *functions = f;
  return status;
}

}  // namespace varnel
