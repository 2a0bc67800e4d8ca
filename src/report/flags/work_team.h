// A team of threads that takes the parts of one job after another: the steps
// that judge a run's calls, merge the findings and write them start their
// threads once.
#ifndef VARNEL_REPORT_FLAGS_WORK_TEAM_H_
#define VARNEL_REPORT_FLAGS_WORK_TEAM_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace varnel {

class WorkTeam {
 public:
  // The calling thread and `helpers` threads of the team's own.
  explicit WorkTeam(std::size_t helpers);
  // As many threads in all as there are processors the process may run on.
  WorkTeam();
  ~WorkTeam();

  WorkTeam(const WorkTeam&) = delete;
  WorkTeam& operator=(const WorkTeam&) = delete;

  std::size_t size() const { return helpers_.size() + 1; }

  // Calls work(part, thread) for every part below `parts`, on the calling
  // thread and the helpers, and returns once every part is done. `thread`,
  // below size(), tells the threads apart, for working memory of each.
  void ForEach(std::size_t parts, const std::function<void(std::size_t, std::size_t)>& work);

 private:
  void Help(std::size_t thread);
  void TakeParts(std::size_t thread);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // The job under way: a new one bumps `job_`; `busy_` counts the helpers
  // still at it.
  std::size_t job_ = 0;
  std::size_t busy_ = 0;
  bool closing_ = false;
  const std::function<void(std::size_t, std::size_t)>* work_ = nullptr;
  std::size_t parts_ = 0;
  std::atomic<std::size_t> next_ = 0;
};

}  // namespace varnel

#endif  // VARNEL_REPORT_FLAGS_WORK_TEAM_H_
