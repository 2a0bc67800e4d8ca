// The functions of libpq that the PostgreSQL store calls, found in the library
// once it is loaded.
#ifndef VARNEL_STORE_LIBPQ_FUNCTIONS_H_
#define VARNEL_STORE_LIBPQ_FUNCTIONS_H_

#include <libpq-fe.h>

#include "platform/status.h"

namespace varnel {

// The functions of libpq that the PostgreSQL store calls. libpq is loaded
// only by a run that names a PostgreSQL server: linked in, it and the
// libraries it needs cost every run of the batch tool more time to start
// than a small conversion takes.
struct LibpqFunctions {
  decltype(&PQconnectStartParams) connect_start_params;
  decltype(&PQconnectPoll) connect_poll;
  decltype(&PQsocket) socket;
  decltype(&PQstatus) status;
  decltype(&PQerrorMessage) error_message;
  decltype(&PQfinish) finish;
  decltype(&PQsetnonblocking) set_nonblocking;
  decltype(&PQsendQuery) send_query;
  decltype(&PQsendQueryParams) send_query_params;
  decltype(&PQflush) flush;
  decltype(&PQconsumeInput) consume_input;
  decltype(&PQisBusy) is_busy;
  decltype(&PQgetResult) get_result;
  decltype(&PQresultStatus) result_status;
  decltype(&PQresultErrorMessage) result_error_message;
  decltype(&PQresultErrorField) result_error_field;
  decltype(&PQntuples) ntuples;
  decltype(&PQcmdTuples) cmd_tuples;
  decltype(&PQgetvalue) get_value;
  decltype(&PQclear) clear;
  decltype(&PQputCopyData) put_copy_data;
  decltype(&PQputCopyEnd) put_copy_end;
  decltype(&PQgetCopyData) get_copy_data;
  decltype(&PQfreemem) freemem;
  decltype(&PQgetCancel) get_cancel;
  decltype(&PQcancel) cancel;
  decltype(&PQfreeCancel) free_cancel;
};

// Loads libpq and finds its functions for `*functions`; a failure names the
// library when it is not installed or lacks one of them.
[[nodiscard]] Status LoadLibpq(LibpqFunctions* functions);

}  // namespace varnel

#endif  // VARNEL_STORE_LIBPQ_FUNCTIONS_H_
