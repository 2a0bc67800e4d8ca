// libcurl loaded as a shared library of its interface version, and its
// functions found by name.
#include "store/curl_functions.h"

#include <string>
#include <type_traits>

#include "platform/shared_library.h"

namespace varnel {
namespace {

// The interface version whose functions the store calls.
constexpr int kLibcurlVersion = 4;

}  // namespace

Status LoadLibcurl(CurlFunctions* functions) {
  platform::SharedLibrary library;
  Status status = platform::SharedLibrary::Load(
      platform::SharedLibrary::FileName("libcurl", kLibcurlVersion), &library);
  // The first function that is missing names the failure.
  const auto find = [&](const char* symbol, auto* function) {
    void* address = nullptr;
    if (status.ok()) status = library.Find(symbol, &address);
    *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(address);
  };
  CurlFunctions f{};
  find("curl_global_init", &f.global_init);
  find("curl_easy_init", &f.easy_init);
  find("curl_easy_cleanup", &f.easy_cleanup);
  find("curl_easy_reset", &f.easy_reset);
  find("curl_easy_setopt", &f.easy_setopt);
  find("curl_easy_perform", &f.easy_perform);
  find("curl_easy_getinfo", &f.easy_getinfo);
  find("curl_easy_strerror", &f.easy_strerror);
  find("curl_easy_escape", &f.easy_escape);
  find("curl_free", &f.free);
  find("curl_slist_append", &f.slist_append);
  find("curl_slist_free_all", &f.slist_free_all);
  find("curl_multi_init", &f.multi_init);
  find("curl_multi_cleanup", &f.multi_cleanup);
  find("curl_multi_add_handle", &f.multi_add_handle);
  find("curl_multi_remove_handle", &f.multi_remove_handle);
  find("curl_multi_perform", &f.multi_perform);
  find("curl_multi_poll", &f.multi_poll);
  find("curl_multi_info_read", &f.multi_info_read);
  if (!status.ok()) return status;
  // Once per process is enough, and since libcurl 7.84 it may come from any
  // thread; later calls only count.
  if (const CURLcode code = f.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    return Status::IOError("libcurl: cannot start: " + std::string(f.easy_strerror(code)));
  }
  *functions = f;
  return Status::Ok();
}

}  // namespace varnel
