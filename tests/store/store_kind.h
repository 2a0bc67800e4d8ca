// The kinds of database a test of loads and reads runs against, named as
// the tests' parameters show them.
#ifndef VARNEL_TESTS_STORE_STORE_KIND_H_
#define VARNEL_TESTS_STORE_STORE_KIND_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace varnel::testing {

enum class Target { kSqlite, kPostgres, kClickHouse };

inline std::string TargetName(Target target) {
  switch (target) {
    case Target::kSqlite:
      return "sqlite";
    case Target::kPostgres:
      return "postgres";
    case Target::kClickHouse:
      return "clickhouse";
  }
  return "";
}

inline void PrintTo(Target target, std::ostream* out) { *out << TargetName(target); }

// Every kind, for INSTANTIATE_TEST_SUITE_P, and a test's name of its kind.
inline auto AllTargets() {
  return ::testing::Values(Target::kSqlite, Target::kPostgres, Target::kClickHouse);
}
inline std::string TargetParamName(const ::testing::TestParamInfo<Target>& info) {
  return TargetName(info.param);
}

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_STORE_STORE_KIND_H_
