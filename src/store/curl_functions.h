// The functions of libcurl that the ClickHouse store calls, found in the
// library once it is loaded.
#ifndef VARNEL_STORE_CURL_FUNCTIONS_H_
#define VARNEL_STORE_CURL_FUNCTIONS_H_

#include <curl/curl.h>

#include "platform/status.h"

namespace varnel {

// The functions of libcurl that the ClickHouse store calls. As with libpq,
// libcurl is loaded only by a run that names a ClickHouse server, so that
// no other run pays for it and its libraries when it starts.
struct CurlFunctions {
  decltype(&curl_global_init) global_init;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_reset) easy_reset;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
};

// Loads libcurl, finds its functions for `*functions` and readies the
// library for use by several threads; a failure names the library when it
// is not installed or lacks one of them.
[[nodiscard]] Status LoadLibcurl(CurlFunctions* functions);

}  // namespace varnel

#endif  // VARNEL_STORE_CURL_FUNCTIONS_H_
