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
  EXPECT_FALSE(parsed.config.keepInOutboxOnFailure);
  EXPECT_EQ(parsed.config.proxy, "system");
}

TEST(UploadConfig, EveryMemberIsRead) {
  const auto parsed = ParseUploadConfig(R"({
    // a comment
    "endpoint": "HTTPS://uploads.example/files", "messages": "http://uploads.example/tell", "ca_file": "ca.pem",
    "headers": {"X-Api-Key": "secret"}, "proxy": "proxy.example:3128", "chunk_size": 65536, "retries": 0,
    "retry_delay": 0.25, "timeouts": {"connect": 1, "send": 2.5, "receive": 86400, "upload": 604800},
    "outbox": "mailbox\\\u00e4", "keep_in_outbox_on_failure": true, "allow_plain_http": true})");
  EXPECT_THAT(parsed.problems, IsEmpty());
  EXPECT_THAT(parsed.unknownMembers, IsEmpty());
  EXPECT_EQ(parsed.config.endpoint, "HTTPS://uploads.example/files");
  EXPECT_EQ(parsed.config.outbox, "mailbox\\\xC3\xA4");
  EXPECT_TRUE(parsed.config.allowPlainHttp);
  EXPECT_TRUE(parsed.config.keepInOutboxOnFailure);
  EXPECT_EQ(parsed.config.messages, "http://uploads.example/tell");
  EXPECT_EQ(parsed.config.caFile, "ca.pem");
  EXPECT_THAT(parsed.config.headers, ElementsAre(std::make_pair("X-Api-Key"s, "secret"s)));
  EXPECT_EQ(parsed.config.proxy, "proxy.example:3128");
  EXPECT_EQ(parsed.config.chunkSize, 65536u);
  EXPECT_EQ(parsed.config.retries, 0u);
  EXPECT_EQ(parsed.config.retryDelay, 250u);
  const auto& timeouts = parsed.config.timeouts;
  EXPECT_THAT((std::vector{timeouts.connect, timeouts.send, timeouts.receive, timeouts.upload}),
              ElementsAre(1000u, 2500u, 86'400'000u, 604'800'000u));
}

TEST(UploadConfig, MisspelledMembersAreNamedAndHaveNoEffect) {
  const auto parsed = ParseUploadConfig(R"({"end_point": "https://uploads.example", "Outbox": 5,
    "timeouts": {"total": 1}})");
  EXPECT_THAT(parsed.problems, IsEmpty());
  EXPECT_THAT(parsed.unknownMembers, ElementsAre("Outbox", "end_point", "timeouts.total"));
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
      {R"({"endpoint": "https://"})", "\"endpoint\" names no host, or holds what no address can"},
      {R"({"endpoint": "https:///files"})", "\"endpoint\" names no host, or holds what no address can"},
      {R"({"endpoint": "https://uploads.example/a\r\nHost: b"})",
       "\"endpoint\" names no host, or holds what no address can"},
      {R"({"endpoint": "https://user:secret@uploads.example"})",
       "\"endpoint\" holds a user name; credentials belong into \"headers\""},
      {R"({"messages": "uploads.example"})", "\"messages\" is not an https:// address"},
      {R"({"headers": ["X-Api-Key"]})", "\"headers\" is not an object of at most 32 texts"},
      {R"({"headers": {"upload-OFFSET": "5"}})", "\"headers\" names a header that cannot be set"},
      {R"({"headers": {"a b": "5"}})", "\"headers\" names a header that cannot be set"},
      {R"({"headers": {"X-Api-Key": "a\r\nHost: b"}})",
       "\"headers\" holds a value that is no text of printable ASCII characters"},
      {R"({"headers": {"X-Api-Key": 5}})", "\"headers\" holds a value that is no text of printable ASCII characters"},
      {R"({"proxy": "http://proxy.example"})", "\"proxy\" is neither \"system\" nor \"none\" nor a host with a port"},
      {R"({"chunk_size": 10})", "\"chunk_size\" is no whole number from 1024 to 1073741824"},
      {R"({"chunk_size": 1e300})", "\"chunk_size\" is no whole number from 1024 to 1073741824"},
      {R"({"retries": -1})", "\"retries\" is no whole number from 0 to 1000"},
      {R"({"retries": 1.5})", "\"retries\" is no whole number from 0 to 1000"},
      {R"({"retry_delay": "1"})", "\"retry_delay\" is no number of seconds from 0.01 to 3600"},
      {R"({"timeouts": 5})", "\"timeouts\" is not an object"},
      {R"({"timeouts": {"send": 0}})", "\"timeouts.send\" is no number of seconds from 0.01 to 86400"},
      {R"({"timeouts": {"upload": 1e400}})", "\"timeouts.upload\" is no number of seconds from 0.01 to 604800"},
      {R"({"keep_in_outbox_on_failure": "yes"})", "\"keep_in_outbox_on_failure\" is neither true nor false"},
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
