#include "companions/upload/upload_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using qxlink::ParseUploadConfig;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(UploadConfig, AbsentMembersHaveTheirDefaults) {
  const auto parsed = ParseUploadConfig("{}");
  EXPECT_THAT(parsed.problems, IsEmpty());
  EXPECT_EQ(parsed.config.endpoint, "");
  EXPECT_EQ(parsed.config.outbox, "%LOCALAPPDATA%\\Quorvex\\SupportTool\\Outbox");
  EXPECT_FALSE(parsed.config.allowPlainHttp);
}

TEST(UploadConfig, EveryMemberIsRead) {
  const auto parsed = ParseUploadConfig(R"({
    // a comment
    "endpoint": "HTTPS://uploads.example/files", "outbox": "mailbox\\\u00e4", "allow_plain_http": true})");
  EXPECT_THAT(parsed.problems, IsEmpty());
  EXPECT_THAT(parsed.unknownMembers, IsEmpty());
  EXPECT_EQ(parsed.config.endpoint, "HTTPS://uploads.example/files");
  EXPECT_EQ(parsed.config.outbox, "mailbox\\\xC3\xA4");
  EXPECT_TRUE(parsed.config.allowPlainHttp);
}

TEST(UploadConfig, MisspelledMembersAreNamedAndHaveNoEffect) {
  const auto parsed = ParseUploadConfig(R"({"end_point": "https://uploads.example", "Outbox": 5})");
  EXPECT_THAT(parsed.problems, IsEmpty());
  EXPECT_THAT(parsed.unknownMembers, ElementsAre("Outbox", "end_point"));
  EXPECT_EQ(parsed.config.endpoint, "");
}

TEST(UploadConfig, WhatCannotBeIsAProblemInOneSentence) {
  struct {
    std::string json;
    const char* problem;
  } const rows[] = {
      {"", "it is not a JSON document"},
      {"{\"outbox\": ", "it is not a JSON document"},
      {std::string(5000, '['), "it is not a JSON document"},
      {"[]", "it is not a JSON object"},
      {"\"outbox\"", "it is not a JSON object"},
      {R"({"endpoint": null})", "\"endpoint\" is not a text"},
      {R"({"endpoint": ["https://uploads.example"]})", "\"endpoint\" is not a text"},
      {R"({"outbox": 5})", "\"outbox\" is not a text"},
      {R"({"outbox": ""})", "\"outbox\" names no folder"},
      {R"({"outbox": "a\u0000b"})", "\"outbox\" names no folder"},
      {R"({"allow_plain_http": "true"})", "\"allow_plain_http\" is neither true nor false"},
      {R"({"allow_plain_http": 1})", "\"allow_plain_http\" is neither true nor false"},
      {R"({"endpoint": "uploads.example"})", "\"endpoint\" is not an https:// address"},
      {R"({"endpoint": "ftp://uploads.example"})", "\"endpoint\" is not an https:// address"},
      {R"({"endpoint": "https://"})", "\"endpoint\" names no host"},
      {R"({"endpoint": "https:///files"})", "\"endpoint\" names no host"},
      {R"({"endpoint": "https://uploads.example/a\r\nHost: b"})", "\"endpoint\" names no host"},
      {R"({"endpoint": "http://uploads.example"})",
       "\"endpoint\" is an http:// address, which \"allow_plain_http\" does not allow"},
  };
  for (const auto& row : rows) {
    EXPECT_THAT(ParseUploadConfig(row.json).problems, ElementsAre(row.problem)) << row.json.substr(0, 100);
  }
  const auto allowed = ParseUploadConfig(R"({"endpoint": "http://localhost:1080/", "allow_plain_http": true})");
  EXPECT_THAT(allowed.problems, IsEmpty());
}

TEST(UploadConfig, ProblemsDoNotRepeatCredentials) {
  const auto parsed = ParseUploadConfig(R"({"endpoint": "http://user:secret@uploads.example", "outbox": 1})");
  EXPECT_EQ(parsed.problems.size(), 2u);
  for (const auto& problem : parsed.problems)
    EXPECT_EQ(problem.find("secret"), std::string::npos);
}

}  // namespace
