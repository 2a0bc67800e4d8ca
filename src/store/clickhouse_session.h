// A ClickHouse server over its HTTP interface, through libcurl: the server a
// clickhouse:// URI names, statements with their answers, and requests whose
// body and answer stream, each failure with what the server answered.
#ifndef VARNEL_STORE_CLICKHOUSE_SESSION_H_
#define VARNEL_STORE_CLICKHOUSE_SESSION_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "store/curl_functions.h"
#include "store/store_waits.h"

namespace varnel {

// The server and database of clickhouse://[user[:password]@]host[:port]/database,
// the user, password and database percent-decoded.
struct ClickHouseServer {
  std::string user = "default";
  std::string password;
  std::string host = "localhost";
  int port = 8123;
  std::string database = "default";
};

// Reads `uri` into `*server`; what is missing keeps its default. A failure
// names the URI as `shown`, without its password.
[[nodiscard]] Status ParseClickHouseUri(std::string_view uri, std::string_view shown,
                                        ClickHouseServer* server);

// `text` as a ClickHouse string literal, quotes included.
std::string QuotedText(std::string_view text);

// The fields of one line of a TabSeparated answer, unescaped.
std::vector<std::string> TabSeparatedFields(std::string_view line);

// One connection to the server, kept open by libcurl between requests; one
// thread at a time. A request is driven in steps, so that a stop ends it
// within a few hundredths of a second whatever the server does.
class ClickHouseSession {
 public:
  // `name` is the server as messages show it, with no password. A request
  // waits for a connection as `waits` say, telling of a wait of more than a
  // second, and ends when its stop says so.
  ClickHouseSession(const CurlFunctions& curl, ClickHouseServer server, std::string name,
                    StoreWaits waits);
  ~ClickHouseSession();
  ClickHouseSession(const ClickHouseSession&) = delete;
  ClickHouseSession& operator=(const ClickHouseSession&) = delete;

  const std::string& name() const { return name_; }
  const CurlFunctions& curl() const { return curl_; }
  const ClickHouseServer& server() const { return server_; }
  const StoreWaits& waits() const { return waits_; }

  // Asks the server for its version, `*version`, the first request of a
  // session: a server that takes the connection and answers nothing within
  // the connect limit is not there.
  [[nodiscard]] Status Reach(std::string* version);

  // Runs one statement, sent as the request's body; its answer, rows of
  // FORMAT TabSeparated say, goes to `*answer`. A failure says what was
  // being done and what the server answered.
  [[nodiscard]] Status Query(std::string_view sql, std::string_view doing,
                             std::string* answer = nullptr);

  // The next piece of a request's body, through `*piece`, which stays
  // valid until the next call; an empty piece ends the body, and false ends
  // the request without its end, which the server takes as a failure.
  using BodySource = std::function<bool(std::string_view* piece)>;
  // A piece of the answer as it comes; false ends the request.
  using AnswerSink = std::function<bool(std::string_view piece)>;

  // Runs `statement`, sent in the URL with the settings `parameters`, with
  // `body` as the request's body: the rows of a small INSERT, say.
  [[nodiscard]] Status Send(std::string_view statement, std::string_view parameters,
                            std::string_view body, std::string_view doing);

  // Runs `statement`, sent in the URL with the settings `parameters`
  // ("name=value&..."), with the body that `body` gives as it gives it:
  // the rows of an INSERT ... FORMAT TabSeparated, say. The answer goes to
  // `answer` as it comes, so that the rows of a large SELECT need not be
  // held; a failure's answer is read into its message instead.
  [[nodiscard]] Status Stream(std::string_view statement, std::string_view parameters,
                              const BodySource& body, const AnswerSink& answer,
                              std::string_view doing);

 private:
  struct Transfer;

  std::string Url(std::string_view statement, std::string_view parameters) const;
  // Sets the handle for one request; `error` gets libcurl's words.
  void SetUp(Transfer& transfer, const std::string& url, char* error);
  // Runs one request, its body from `body` or, without one, `text`; a
  // `limit_s` ends a wait for its first byte.
  Status Run(std::string_view statement, std::string_view parameters, const BodySource* body,
             std::string_view text, const AnswerSink& answer, std::string_view doing,
             std::optional<double> limit_s);
  // Drives the request until it ends, a stop comes or the wait reaches its
  // limit, for `*code`; what cut it short, or Ok.
  Status Drive(StoreWait& wait, CURLcode* code);

  CurlFunctions curl_;
  ClickHouseServer server_;
  std::string name_;
  StoreWaits waits_;
  CURL* handle_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// The failure of a request that the server answered with HTTP status
// `http_status` and the text `answer`: of the kind its error code tells,
// its message "<name>: <doing>: the server answered: <its words> (code N)".
Status ClickHouseAnswerFailure(std::string_view name, std::string_view doing, long http_status,
                               std::string_view answer);

}  // namespace varnel

#endif  // VARNEL_STORE_CLICKHOUSE_SESSION_H_
