// Writes a server's config and users, picks its ports, starts it with fork
// and exec (it dies with the test), waits for its HTTP interface, and talks
// to it through libcurl.
#include "store/clickhouse_process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace varnel::testing {
namespace {

constexpr int kTries = 5;
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(20);

// Free loopback ports, held open together so that no two are the same.
std::vector<int> FreePorts(std::size_t count) {
  std::vector<int> sockets;
  std::vector<int> ports;
  for (std::size_t i = 0; i < count; ++i) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      if (s >= 0) close(s);
      break;
    }
    sockets.push_back(s);
    ports.push_back(ntohs(address.sin_port));
  }
  for (int s : sockets) close(s);
  return ports;
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// One POST of `body` to `url`; the HTTP status, or 0 when the server
// cannot be reached.
long Post(const std::string& url, std::string_view body, std::string* answer) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, answer);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) {
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  }
  curl_easy_cleanup(curl);
  return status;
}

std::string Tail(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Config(const std::string& folder, const std::vector<int>& ports,
                   const std::vector<int>& cluster_tcp_ports) {
  std::string shards;
  for (int port : cluster_tcp_ports) {
    shards += "<shard><replica><host>127.0.0.1</host><port>" + std::to_string(port) +
              "</port></replica></shard>";
  }
  const std::string cluster =
      shards.empty() ? ""
                     : "<remote_servers><" + std::string(kClickHouseCluster) + ">" + shards + "</" +
                           std::string(kClickHouseCluster) + "></remote_servers>";
  return "<?xml version=\"1.0\"?>\n<yandex>\n"
         "<logger><level>warning</level><log>" +
         folder + "/server.log</log><errorlog>" + folder +
         "/server.err.log</errorlog><size>10M</size><count>1</count></logger>\n"
         "<listen_host>127.0.0.1</listen_host>\n"
         "<http_port>" +
         std::to_string(ports[0]) + "</http_port>\n<tcp_port>" + std::to_string(ports[1]) +
         "</tcp_port>\n<interserver_http_port>" + std::to_string(ports[2]) +
         "</interserver_http_port>\n<interserver_http_host>127.0.0.1</interserver_http_host>\n"
         "<path>" +
         folder + "/data/</path>\n<tmp_path>" + folder + "/tmp/</tmp_path>\n<user_files_path>" +
         folder + "/user_files/</user_files_path>\n<format_schema_path>" + folder +
         "/format_schemas/</format_schema_path>\n<users_config>" + folder +
         "/users.xml</users_config>\n"
         "<default_profile>default</default_profile>\n<default_database>default</"
         "default_database>\n"
         "<mark_cache_size>67108864</mark_cache_size>\n"
         // A server that stops waits for the connections that clients keep
         // open between their requests until they have been idle this long.
         "<keep_alive_timeout>1</keep_alive_timeout>\n"
         "<uncompressed_cache_size>67108864</uncompressed_cache_size>\n" +
         cluster + "\n</yandex>\n";
}

std::string Users(std::string_view profile) {
  const auto user = [](std::string_view name, std::string_view password) {
    std::string text = "<";
    text += name;
    text += "><password>";
    text += password;
    text +=
        "</password><networks><ip>127.0.0.1</ip><ip>::1</ip></networks>"
        "<profile>default</profile><quota>default</quota></";
    text += name;
    text += '>';
    return text;
  };
  return "<?xml version=\"1.0\"?>\n<yandex><profiles><default>" + std::string(profile) +
         "</default></profiles><users>" + user("default", "") +
         user(kClickHouseUser, kClickHousePassword) +
         "</users><quotas><default/></quotas></yandex>\n";
}

std::string NewFolder() {
  static std::atomic<int> count = 0;
  const std::string folder = std::string(VARNEL_CLICKHOUSE_SCRATCH) + "/server-" +
                             std::to_string(getpid()) + "-" + std::to_string(++count);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

std::string Escaped(std::string_view text) {
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string out = escaped;
  curl_free(escaped);
  return out;
}

}  // namespace

ClickHouseProcess::ClickHouseProcess(std::string_view profile) {
  for (int attempt = 0; attempt < kTries && !ready(); ++attempt) {
    const std::vector<int> ports = FreePorts(3);
    if (ports.size() == 3) Start(ports, {}, profile);
  }
}

ClickHouseProcess::~ClickHouseProcess() { Stop(); }

bool ClickHouseProcess::Start(const std::vector<int>& ports,
                              const std::vector<int>& cluster_tcp_ports, std::string_view profile) {
  if (std::string_view(VARNEL_CLICKHOUSE_SERVER).empty()) {
    missing_reason_ = "clickhouse-server is not installed";
    return false;
  }
  Stop();
  folder_ = NewFolder();
  http_port_ = ports[0];
  tcp_port_ = ports[1];
  WriteText(folder_ + "/config.xml", Config(folder_, ports, cluster_tcp_ports));
  WriteText(folder_ + "/users.xml", Users(profile));
  if (Launch()) return true;
  Stop();
  return false;
}

bool ClickHouseProcess::Launch() {
  const std::string server = VARNEL_CLICKHOUSE_SERVER;
  const std::string config = "--config-file=" + folder_ + "/config.xml";
  const std::string out = folder_ + "/stdout";
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The server goes when the test does, however it ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    execl(server.c_str(), server.c_str(), config.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    missing_reason_ = "cannot start " + server;
    return false;
  }
  pid_ = pid;
  const auto limit = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < limit) {
    std::string answer;
    if (Post("http://127.0.0.1:" + std::to_string(http_port_) + "/?query=SELECT%201", "",
             &answer) == 200) {
      return true;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      missing_reason_ =
          server + " ended at its start: " + Tail(folder_ + "/server.err.log") + Tail(out);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  missing_reason_ = server + " did not answer within a minute";
  return false;
}

void ClickHouseProcess::Pause() { End(); }

bool ClickHouseProcess::Resume() { return !folder_.empty() && (ready() || Launch()); }

void ClickHouseProcess::End() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const auto limit = std::chrono::steady_clock::now() + kStopLimit;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
}

void ClickHouseProcess::Stop() {
  End();
  if (!folder_.empty()) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    folder_.clear();
  }
}

void ClickHouseProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string ClickHouseProcess::Uri(std::string_view database, std::string_view user,
                                   std::string_view password_in_uri) const {
  std::string uri = "clickhouse://";
  if (!user.empty()) {
    uri += user;
    if (!password_in_uri.empty()) {
      uri += ':';
      uri += password_in_uri;
    }
    uri += '@';
  }
  uri += "127.0.0.1:" + std::to_string(http_port_) + '/';
  uri += database;
  return uri;
}

std::string ClickHouseProcess::Query(std::string_view sql, std::string_view database) const {
  std::string answer;
  const long status =
      Post("http://127.0.0.1:" + std::to_string(http_port_) + "/?database=" + Escaped(database),
           sql, &answer);
  if (status != 200) return "error: " + answer;
  if (answer.ends_with('\n')) answer.pop_back();
  return answer;
}

std::string ClickHouseProcess::NewDatabase(std::string_view name) const {
  if (!Execute({"CREATE DATABASE " + std::string(name)})) return "";
  return Uri(name);
}

bool ClickHouseProcess::Execute(std::initializer_list<std::string_view> statements,
                                std::string_view database) const {
  for (std::string_view statement : statements) {
    const std::string answer = Query(statement, database);
    if (!answer.empty()) {
      ADD_FAILURE() << statement << ": " << answer;
      return false;
    }
  }
  return true;
}

int FreeLoopbackPort() { return FreePorts(1).at(0); }

bool StartClickHouseCluster(std::size_t shards,
                            std::vector<std::unique_ptr<ClickHouseProcess>>* servers,
                            std::string* why) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    servers->clear();
    const std::vector<int> ports = FreePorts(3 * shards);
    if (ports.size() != 3 * shards) continue;
    std::vector<int> tcp_ports;
    for (std::size_t i = 0; i < shards; ++i) tcp_ports.push_back(ports[3 * i + 1]);
    bool started = true;
    for (std::size_t i = 0; i < shards && started; ++i) {
      // The constructor would start one alone; this one starts as a shard.
      auto server =
          std::unique_ptr<ClickHouseProcess>(new ClickHouseProcess(ClickHouseProcess::Shard{}));
      started = server->Start({ports.begin() + static_cast<std::ptrdiff_t>(3 * i),
                               ports.begin() + static_cast<std::ptrdiff_t>(3 * i + 3)},
                              tcp_ports);
      *why = server->missing_reason();
      servers->push_back(std::move(server));
    }
    if (started) return true;
  }
  servers->clear();
  return false;
}

}  // namespace varnel::testing
