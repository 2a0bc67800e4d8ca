// The ClickHouse session's requests through libcurl's easy interface: the
// URL of each, the body read from its source, the answer handed on, and
// what a failure tells.
#include "store/clickhouse_session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

namespace varnel {
namespace {

// Of a failure's answer, this much is read into its message.
constexpr std::size_t kAnswerKept = 16 * 1024;

// The value of one hex digit in either case, 'B' giving 11. Anything else gives -1, which
// PercentDecoded tests before it combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded; false for one that is not.
bool PercentDecoded(std::string_view text, std::string* out) {
  // Clearing first lets a decoded part replace the default already in the field. On false, `*out`
  // is left with what was decoded up to the bad escape.
  out->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // Two characters must follow the %. In "%41", i is 0 and the size 3, so it passes and gives 4
    // * 16 + 1 = 65, an 'A'; "%4" is refused.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// Error codes of the server's, by what they tell.
bool IsOneOf(int code, std::initializer_list<int> codes) {
  for (int each : codes) {
    if (each == code) return true;
  }
  return false;
}

// Picks the status by the first match, so callers can tell a refusal from a fault that may pass.
// The HTTP status counts just for 401 and 403; an answer without a code (0) is otherwise an
// IOError.
Status OfKind(int code, long http_status, std::string message) {
  // Unknown user, wrong or missing password, address not allowed,
  // authentication failed, access denied, read-only.
  if (IsOneOf(code, {192, 193, 194, 195, 516, 497, 164}) || http_status == 401 ||
      http_status == 403) {
    return Status::PermissionDenied(std::move(message));
  }
  if (IsOneOf(code, {81, 60})) return Status::NotFound(std::move(message));
  if (IsOneOf(code, {241, 243})) return Status::NoSpace(std::move(message));
  if (code == 159) return Status::TimedOut(std::move(message));
  // A socket's timeout or failure, or shards that cannot be reached.
  if (IsOneOf(code, {209, 210, 279})) return Status::Unavailable(std::move(message));
  if (IsOneOf(code, {6, 26, 27, 38, 41, 117})) return Status::BadInput(std::move(message));
  return Status::IOError(std::move(message));
}

// libcurl's callbacks take the request's state through a pointer.
template <typename T>
T& State(void* pointer) {
  // The cast is unchecked: T must be the type whose address SetUp gave libcurl, here the Transfer.
  return *static_cast<T*>(pointer);
}

}  // namespace

Status ParseClickHouseUri(std::string_view uri, std::string_view shown, ClickHouseServer* server) {
  const auto bad = [&](std::string_view why) {
    return Status::BadInput(std::string(shown) + ": " + std::string(why) +
                            "; a ClickHouse target is "
                            "clickhouse://[user[:password]@]host[:port]/database");
  };
  constexpr std::string_view kScheme = "clickhouse://";
  if (!uri.starts_with(kScheme)) return bad("not a clickhouse:// URI");
  std::string_view rest = uri.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  // Looked for before decoding, so a database name that has one of these characters must spell it
  // as an escape, %2F for a slash.
  if (path.find_first_of("/?#") != std::string_view::npos) {
    return bad("the URI has more than a database after the server");
  }
  ClickHouseServer parsed;
  // The last @ ends the user info and the first colon splits it, so a password may hold either
  // character unescaped, while a user name must escape its colons.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view user_info = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    const std::size_t colon = user_info.find(':');
    if (!PercentDecoded(user_info.substr(0, colon), &parsed.user)) return bad("a bad % escape");
    if (colon != std::string_view::npos &&
        !PercentDecoded(user_info.substr(colon + 1), &parsed.password)) {
      return bad("a bad % escape");
    }
    if (parsed.user.empty()) parsed.user = "default";
  }
  // host, host:port, [v6 address] or [v6 address]:port.
  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return bad("an IPv6 address without its ]");
    // The brackets stay part of the host, because Url() writes host, colon and port one after the
    // other: "[::1]:8123" gives host "[::1]" and port "8123".
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
    if (!port.empty() && !port.starts_with(':')) return bad("a bad port");
    if (!port.empty()) port.remove_prefix(1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (!host.empty()) parsed.host = host;
  if (!port.empty()) {
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
    // from_chars stops at the first character that is no digit, so `end` must be checked too:
    // "81x" parses as 81 but is refused. A number too large for the field comes back as an error.
    if (error != std::errc() || end != port.data() + port.size() || parsed.port < 1 ||
        parsed.port > 65535) {
      return bad("a bad port");
    }
  }
  if (!path.empty() && !PercentDecoded(path, &parsed.database)) return bad("a bad % escape");
  *server = std::move(parsed);
  return Status::Ok();
}

// Makes an SQL string literal of any text. Backslashes and quotes are escaped so that neither can
// end the literal early or change what follows: a'b becomes 'a\'b'. ReadRangeConditions builds its
// conditions from these.
std::string QuotedText(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    switch (c) {
      case '\\':
        quoted += "\\\\";
        break;
      case '\'':
        quoted += "\\'";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\0':
        quoted += "\\0";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

// Splits one row, given without its line end, and undoes its escapes in the same pass. A tab
// within a value arrives as backslash and t, so a raw tab is a separator. There is one field more
// than there are tabs, and an empty line gives one empty field.
std::vector<std::string> TabSeparatedFields(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
      continue;
    }
    // A backslash that ends the line has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 == line.size()) {
      fields.back() += c;
      continue;
    }
    // Taking the escaped character here keeps it from being read again: two backslashes and a t
    // give one backslash and a t, not a backslash and a tab.
    const char escaped = line[++i];
    switch (escaped) {
      case 'n':
        fields.back() += '\n';
        break;
      case 't':
        fields.back() += '\t';
        break;
      case 'r':
        fields.back() += '\r';
        break;
      case '0':
        fields.back() += '\0';
        break;
      case 'b':
        fields.back() += '\b';
        break;
      case 'f':
        fields.back() += '\f';
        break;
      default:
        fields.back() += escaped;
    }
  }
  return fields;
}

// Turns the server's answer into a status with a one-line message. The first form below gives code
// 193 and the words "Wrong password for user loader", to which " (code 193)" is added, and OfKind
// makes it PermissionDenied.
Status ClickHouseAnswerFailure(std::string_view name, std::string_view doing, long http_status,
                               std::string_view answer) {
  // "Code: 193, e.displayText() = DB::Exception: Wrong password for user
  // loader, e.what() = DB::Exception" in 18.16; "Code: 516. DB::Exception:
  // ...: (AUTHENTICATION_FAILED) (version 23.8.1)" in later releases.
  int code = 0;
  if (answer.starts_with("Code: ")) {
    const std::string_view digits = answer.substr(6);
    // Parsing ends at the comma or full stop after the number. If there is no number, `code` stays
    // 0, which stands for no code from here on.
    std::from_chars(digits.data(), digits.data() + digits.size(), code);
  }
  std::string_view words = answer;
  constexpr std::string_view kException = "DB::Exception: ";
  // Cuts at the first marker, so the message of an exception nested in another is kept.
  if (const std::size_t at = words.find(kException); at != std::string_view::npos) {
    words.remove_prefix(at + kException.size());
  }
  for (std::string_view end : {", e.what() = ", " (version "}) {
    if (const std::size_t at = words.find(end); at != std::string_view::npos) {
      words = words.substr(0, at);
    }
  }
  std::string text;
  bool space = false;
  for (char c : words) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // A run of white space is only noted here and written before the next character, so the text
      // neither starts nor ends with a space.
      space = !text.empty();
      continue;
    }
    if (space) text += ' ';
    space = false;
    text += c;
  }
  if (text.empty()) text = "HTTP status " + std::to_string(http_status);
  if (code != 0) text += " (code " + std::to_string(code) + ")";
  return OfKind(code, http_status,
                std::string(name) + ": " + std::string(doing) + ": the server answered: " + text);
}

// What one request reads from and hands to, reached from libcurl's
// callbacks.
struct ClickHouseSession::Transfer {
  ClickHouseSession* session = nullptr;
  const BodySource* body = nullptr;  // none for a body of `text`
  std::string_view text;
  const AnswerSink* answer = nullptr;
  std::string_view piece;  // of the body, not yet sent
  // These two flags tell Run that one of our callbacks ended the transfer, which libcurl itself
  // reports as an error like others.
  bool body_failed = false;
  bool answer_stopped = false;
  // Stays 0 until a response's status is known; Write and Run both fill it in when they find it 0.
  long http_status = 0;
  std::string failure_answer;

  // Fills libcurl's buffer from the current piece and asks the source for another once that is
  // used up. The source must keep a piece's bytes in place until it is asked again. It ends the
  // body with an empty piece, and gives up by returning false.
  static std::size_t Read(char* buffer, std::size_t size, std::size_t count, void* pointer) {
    Transfer& transfer = State<Transfer>(pointer);
    const std::size_t room = size * count;
    std::size_t given = 0;
    while (given < room) {
      if (transfer.piece.empty()) {
        // Whatever is in the buffer goes first: the next piece may wait.
        if (given > 0) break;
        if (!(*transfer.body)(&transfer.piece)) {
          transfer.body_failed = true;
          return CURL_READFUNC_ABORT;
        }
        // Nothing has been copied at this point, so 0 is returned, which tells libcurl that the
        // body is complete.
        if (transfer.piece.empty()) break;
      }
      const std::size_t part = std::min(room - given, transfer.piece.size());
      std::memcpy(buffer + given, transfer.piece.data(), part);
      transfer.piece.remove_prefix(part);
      given += part;
    }
    return given;
  }

  static std::size_t Write(char* data, std::size_t size, std::size_t count, void* pointer) {
    Transfer& transfer = State<Transfer>(pointer);
    const std::size_t bytes = size * count;
    if (transfer.http_status == 0) {
      transfer.session->curl_.easy_getinfo(transfer.session->handle_, CURLINFO_RESPONSE_CODE,
                                           &transfer.http_status);
    }
    if (transfer.http_status != 200) {
      // The inner min keeps the unsigned subtraction from wrapping. With 16000 bytes held and 1000
      // arriving, 16384 - 16000 = 384 are kept.
      const std::size_t kept =
          std::min(bytes, kAnswerKept - std::min(kAnswerKept, transfer.failure_answer.size()));
      transfer.failure_answer.append(data, kept);
      // The whole piece is reported as taken even when part was dropped, since libcurl fails a
      // transfer whose callback returns less.
      return bytes;
    }
    // Send passes an empty function, so the sink is tested before it is called, and the answer is
    // then dropped.
    if (transfer.answer != nullptr && *transfer.answer && !(*transfer.answer)({data, bytes})) {
      transfer.answer_stopped = true;
      return 0;
    }
    return bytes;
  }
};

ClickHouseSession::ClickHouseSession(const CurlFunctions& curl, ClickHouseServer server,
                                     std::string name, StoreWaits waits)
    : curl_(curl),
      server_(std::move(server)),
      name_(std::move(name)),
      waits_(std::move(waits)),
      handle_(curl.easy_init()),
      multi_(curl.multi_init()) {
  // A body of unknown length goes in chunks, at once: no waiting for a
  // "100 Continue" that the server need not send.
  headers_ = curl_.slist_append(headers_, "Expect:");
  headers_ = curl_.slist_append(headers_, "Content-Type: text/plain; charset=UTF-8");
}

// Run has taken the easy handle out of the multi handle by now. The header list goes last, because
// the easy handle refers to it without a copy.
ClickHouseSession::~ClickHouseSession() {
  if (multi_ != nullptr) curl_.multi_cleanup(multi_);
  if (handle_ != nullptr) curl_.easy_cleanup(handle_);
  curl_.slist_free_all(headers_);
}

// The database and the statement are escaped here, but `parameters` is added as it stands, so its
// caller must have escaped it. The easy handle must not be null, which Run checks first.
std::string ClickHouseSession::Url(std::string_view statement, std::string_view parameters) const {
  const auto escaped = [this](std::string_view text) {
    char* escape = curl_.easy_escape(handle_, text.data(), static_cast<int>(text.size()));
    std::string out = escape != nullptr ? escape : "";
    curl_.free(escape);
    return out;
  };
  std::string url = "http://" + server_.host + ":" + std::to_string(server_.port) +
                    "/?database=" + escaped(server_.database);
  if (!statement.empty()) url += "&query=" + escaped(statement);
  if (!parameters.empty()) {
    url += '&';
    url += parameters;
  }
  return url;
}

// libcurl keeps plain pointers to `error`, `transfer` and the text of a whole body, so they must
// live until the request has ended. Run holds the first two on its stack, and its callers hold the
// text.
void ClickHouseSession::SetUp(Transfer& transfer, const std::string& url, char* error) {
  CURL* h = handle_;
  // The connection stays open from one request to the next; the rest is
  // set anew.
  curl_.easy_reset(h);
  curl_.easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_.easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // Sessions run on several threads at once, as ClickHouseRowStream's do, so libcurl must not use
  // signals for its timeouts.
  curl_.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // At least 1 ms, as 0 would mean libcurl's own default: 0.25 s gives 250, and 0.0002 s rounds to
  // 0 and becomes 1.
  curl_.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                    std::max(1L, std::lround(waits_.connect_timeout_s * 1000)));
  curl_.easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_.easy_setopt(h, CURLOPT_HTTPHEADER, headers_);
  curl_.easy_setopt(h, CURLOPT_USERNAME, server_.user.c_str());
  curl_.easy_setopt(h, CURLOPT_PASSWORD, server_.password.c_str());
  curl_.easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_.easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::Write);
  curl_.easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_.easy_setopt(h, CURLOPT_POST, 1L);
  if (transfer.body != nullptr) {
    curl_.easy_setopt(h, CURLOPT_READFUNCTION, &Transfer::Read);
    curl_.easy_setopt(h, CURLOPT_READDATA, &transfer);
  } else {
    // A body that libcurl holds whole it can send again, on a new
    // connection, when the one it kept open turns out to be closed.
    curl_.easy_setopt(h, CURLOPT_POSTFIELDS, transfer.text.empty() ? "" : transfer.text.data());
    // The size must be given, as a string_view need not end in a null byte and libcurl would
    // otherwise measure the text by one.
    curl_.easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.text.size()));
  }
}

// Sends `sql` as the body and gathers the whole answer in memory. `*answer` is set on success
// alone, and may be null when the rows do not matter.
Status ClickHouseSession::Query(std::string_view sql, std::string_view doing, std::string* answer) {
  std::string rows;
  const AnswerSink sink = [&rows](std::string_view piece) {
    rows.append(piece);
    return true;
  };
  Status status = Run("", "", nullptr, sql, sink, doing, std::nullopt);
  if (status.ok() && answer != nullptr) *answer = std::move(rows);
  return status;
}

// Passes a limit on the wait, unlike the three other requests here, so a server that accepts the
// connection but stays silent ends in TimedOut. The version is appended to `*version`, not put in
// its place.
Status ClickHouseSession::Reach(std::string* version) {
  return Run(
      "SELECT version()", "", nullptr, "",
      [version](std::string_view piece) {
        version->append(piece);
        return true;
      },
      "cannot connect", waits_.connect_timeout_s);
}

// The body is pulled from its source as libcurl has room for it. A sink that returns false ends
// the request with Ok, so a caller that must know of it has to remember it itself.
Status ClickHouseSession::Stream(std::string_view statement, std::string_view parameters,
                                 const BodySource& body, const AnswerSink& answer,
                                 std::string_view doing) {
  return Run(statement, parameters, &body, "", answer, doing, std::nullopt);
}

Status ClickHouseSession::Send(std::string_view statement, std::string_view parameters,
                               std::string_view body, std::string_view doing) {
  return Run(statement, parameters, nullptr, body, {}, doing, std::nullopt);
}

// Runs the request to its end. The status returned says whether it was cut short from this side;
// Ok means that libcurl ended it, well or badly, and `*code` says how.
Status ClickHouseSession::Drive(StoreWait& wait, CURLcode* code) {
  bool moved = false;
  for (;;) {
    int running = 0;
    if (curl_.multi_perform(multi_, &running) != CURLM_OK) {
      *code = CURLE_OUT_OF_MEMORY;
      return Status::Ok();
    }
    int left = 0;
    while (const CURLMsg* message = curl_.multi_info_read(multi_, &left)) {
      if (message->msg == CURLMSG_DONE) {
        *code = message->data.result;
        return Status::Ok();
      }
    }
    // A request that has moved no byte waits for the server, which is told
    // of after a second; after that, only a stop ends it.
    if (!moved) {
      // Counts bytes of bodies, not of headers. Reach sends an empty body, so its limit runs until
      // the answer's first byte; a request with a body leaves this state as soon as some of it has
      // gone.
      curl_off_t sent = 0;
      curl_off_t received = 0;
      curl_.easy_getinfo(handle_, CURLINFO_SIZE_UPLOAD_T, &sent);
      curl_.easy_getinfo(handle_, CURLINFO_SIZE_DOWNLOAD_T, &received);
      moved = sent > 0 || received > 0;
    }
    if (!moved) {
      if (Status status = wait.Check(); !status.ok()) return status;
    } else if (waits_.stop_requested && waits_.stop_requested()) {
      return Status::Stopped("stopped");
    }
    // Returns early when the socket is ready, and otherwise after kWaitStep, so that a stop is
    // noticed while nothing moves.
    curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(kWaitStep.count()), nullptr);
  }
}

// Judges the outcome in a fixed order: a cut from this side, then the server's own refusal, then
// libcurl's code. With `body` set, `text` is not used.
Status ClickHouseSession::Run(std::string_view statement, std::string_view parameters,
                              const BodySource* body, std::string_view text,
                              const AnswerSink& answer, std::string_view doing,
                              std::optional<double> limit_s) {
  Transfer transfer;
  transfer.session = this;
  transfer.body = body;
  transfer.text = text;
  transfer.answer = &answer;
  const std::string context = name_ + ": " + std::string(doing);
  if (handle_ == nullptr || multi_ == nullptr) return Status::IOError(context + ": out of memory");
  const std::string url = Url(statement, parameters);
  char error[CURL_ERROR_SIZE] = "";
  SetUp(transfer, url, error);
  StoreWait wait(waits_, "the server at " + name_ + " to answer", limit_s);
  curl_.multi_add_handle(multi_, handle_);
  CURLcode code = CURLE_OK;
  const Status cut = Drive(wait, &code);
  // Ends the request where it stands, when it has not ended.
  curl_.multi_remove_handle(multi_, handle_);
  if (cut.IsTimedOut()) {
    // Reading `*limit_s` relies on the wait timing out only for a request that was given a limit.
    return Status::TimedOut(context + ": no answer within " + SecondsText(*limit_s));
  }
  if (!cut.ok()) return Status::Stopped(context + ": stopped");
  // Write asks for the status only when a piece of the answer comes, so an answer without a body
  // is asked about here. It stays 0 if no response came.
  if (transfer.http_status == 0) {
    curl_.easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &transfer.http_status);
  }
  // The server's own words come first: it may answer a body it refuses
  // before the body has all been sent, and close the connection.
  if (transfer.http_status != 0 && transfer.http_status != 200) {
    return ClickHouseAnswerFailure(name_, doing, transfer.http_status, transfer.failure_answer);
  }
  if (code == CURLE_OK) return Status::Ok();
  if (transfer.body_failed) return Status::Stopped(context + ": the request was abandoned");
  // The sink had enough, as when a ClickHouseRowStream is abandoned, so libcurl's write error is
  // no failure.
  if (transfer.answer_stopped) return Status::Ok();
  // The buffer tells more than the code's general text, but libcurl does not fill it for each
  // error.
  const std::string reason = error[0] != '\0' ? error : curl_.easy_strerror(code);
  switch (code) {
    // No request has a time limit but its connection's: a server that does
    // not take one is not there now, as one that refuses it.
    case CURLE_OPERATION_TIMEDOUT:
      return Status::Unavailable(context + ": no answer within " +
                                 SecondsText(waits_.connect_timeout_s));
    // The server could not be reached or the connection broke, which is told apart from faults
    // such as the out-of-memory code that Drive sets, left to the default.
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return Status::Unavailable(context + ": " + reason);
    default:
      return Status::IOError(context + ": " + reason);
  }
}

}  // namespace varnel
