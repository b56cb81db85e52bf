// The server's value texts and the connection setting's secrets, checked without a server.
#include "database/pg_values.h"

#include <gtest/gtest.h>

#include <optional>

#include "database/failure.h"
#include "database/pg_connect.h"
#include "support/case_name.h"
#include "support/needs.h"

namespace {

struct ParameterCase {
  const char* name;
  Value value;
  Oid type;
  std::optional<std::string> sent;  // none: refused as not a number
};
void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }

class ServerParameter : public testing::TestWithParam<ParameterCase> {};

KARVEL_NEEDS(ServerParameter, nothing);
TEST_P(ServerParameter, IsSentAsTheFileWouldStoreIt) {
  const ParameterCase& c = GetParam();
  if (!c.sent) {
    EXPECT_THROW(pg::parameter_text(c.value, c.type), DbError);
    return;
  }
  EXPECT_EQ(pg::parameter_text(c.value, c.type), *c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ServerParameter,
    testing::Values(
        ParameterCase{"whole real into integer", 7.0, pg::kInt8, "7"},
        ParameterCase{"exponent text into integer", std::string("3.0e+2"), pg::kInt4, "300"},
        ParameterCase{"spaced text into integer", std::string(" 7 "), pg::kInt8, "7"},
        ParameterCase{"fraction into integer", std::string("7.5"), pg::kInt8, std::nullopt},
        ParameterCase{"empty text into integer", std::string(""), pg::kInt8, std::nullopt},
        ParameterCase{"word into real", std::string("abc"), pg::kFloat8, std::nullopt},
        ParameterCase{"integer into real", std::int64_t{3}, pg::kFloat8, "3"},
        ParameterCase{"real keeps its shortest text", 0.1 + 0.2, pg::kNumeric,
                      "0.30000000000000004"},
        ParameterCase{"text into text", std::string("Tea \"Box\""), Oid{25}, "Tea \"Box\""},
        ParameterCase{"integer into text", std::int64_t{-12}, Oid{25}, "-12"}),
    CaseName());

KARVEL_NEEDS(ServerArray, nothing);
TEST(ServerArray, QuotesEveryTextAndKeepsNumbersBare) {
  pg::ArrayText ids, times;
  ids.add(pg::bigint_text(Value(std::int64_t{4})));
  ids.add(pg::bigint_text(Value(std::string("5.0"))));
  times.add_quoted("2026-12-18 10:00");
  times.add_quoted(R"(a "quoted" \ text)");
  EXPECT_EQ(ids.done(), "{4,5}");
  EXPECT_EQ(times.done(), R"({"2026-12-18 10:00","a \"quoted\" \\ text"})");
  EXPECT_THROW(pg::double_text(Value(std::string("x"))), DbError);
}

// Every form of password libpq reads, each setting wrong in some other way.
struct SecretCase {
  const char* name;
  const char* setting;
};
void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class SettingSecret : public testing::TestWithParam<SecretCase> {};

KARVEL_NEEDS(SettingSecret, nothing);
TEST_P(SettingSecret, NeverReachesAMessage) {
  const pg::SettingCheck check = pg::check_setting(GetParam().setting);
  // An unreadable setting is refused with its own text; a readable one is tried, and libpq's
  // message about it may quote it whole.
  const std::string said =
      check.unreadable.empty()
          ? pg::without_secrets(std::string("could not connect: ") + GetParam().setting,
                                check.secrets)
          : check.unreadable;
  for (const char* piece : {"LEAK", "444", "%34"})
    EXPECT_EQ(said.find(piece), std::string::npos) << said;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, SettingSecret, testing::Values(
    SecretCase{"uri_password_percent_encoded", "postgresql://karvel:LEAK%34%344@%2Fno-such-dir/db"},
    SecretCase{"uri_password_plain", "postgres://karvel:LEAK444@localhost/db"},
    SecretCase{"uri_password_in_the_query", "postgresql:///db?host=/no-such-dir&password=LEAK444"},
    SecretCase{"keyword_password_quoted_with_spaces", "host=/no-such-dir password='LEAK 444'"},
    SecretCase{"keyword_password_followed_by_a_stray_word",
               "host=/no-such-dir password=LEAK444 oops"},
    SecretCase{"keyword_password_unterminated_quote", R"(host=/no-such-dir password='LE\'AK444)"}),
    NameField());
// clang-format on

TEST(SettingSecret, AnUnreadableSettingIsNamedWithoutItsQuotedPieces) {
  const pg::SettingCheck check = pg::check_setting("host=/no-such-dir password=LEAK444 oops");
  EXPECT_EQ(check.unreadable.rfind("the connection setting cannot be read: ", 0), 0u)
      << check.unreadable;
  EXPECT_TRUE(pg::check_setting("host=/no-such-dir dbname=shop").unreadable.empty());
  EXPECT_TRUE(pg::check_setting("host=/no-such-dir dbname=shop").secrets.empty());
}

// What a cashier reads when the server cannot be used: the program's words, and below them only
// what the server itself sent, in whatever language it speaks.
struct LinkCase {
  const char* name;
  const char* client_text;
  bool connecting;
  std::string shown;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkFailure : public testing::TestWithParam<LinkCase> {};

KARVEL_NEEDS(LinkFailure, nothing);
TEST_P(LinkFailure, IsToldInTheProgramsWords) {
  const DbError e = pg::link_failure(GetParam().client_text, GetParam().connecting);
  EXPECT_EQ(e.kind(), DbFailure::unreachable);
  EXPECT_EQ(e.what(), GetParam().shown);
  EXPECT_EQ(e.detail(), GetParam().client_text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, LinkFailure, testing::Values(
    LinkCase{"nothing_listens",
             "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n"
             "\tIs the server running on that host and accepting TCP/IP connections?",
             true, kServerUnreachable},
    LinkCase{"no_answer_while_connecting", "timeout expired", true, kServerUnreachable},
    LinkCase{"database_missing",
             "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  database "
             "\"shop\" does not exist",
             true, std::string(kServerRefused) + "\ndatabase \"shop\" does not exist"},
    LinkCase{"server_in_another_language",
             "connection to server at \"db\" (10.0.0.2), port 5432 failed: SCHWERWIEGEND:  "
             "Passwort-Authentifizierung für Benutzer »till« fehlgeschlagen",
             true, std::string(kServerRefused) +
                       "\nPasswort-Authentifizierung für Benutzer »till« fehlgeschlagen"},
    LinkCase{"first_host_down_second_refuses",
             "connection to server at \"a\" (10.0.0.1), port 5432 failed: Connection refused\n"
             "\tIs the server running on that host and accepting TCP/IP connections?\n"
             "connection to server at \"b\" (10.0.0.2), port 5432 failed: FATAL:  the "
             "database system is shutting down",
             true, std::string(kServerRefused) + "\nthe database system is shutting down"},
    LinkCase{"only_a_standby_answers",
             "connection to server at \"127.0.0.1\", port 5432 failed: session is read-only",
             true, kServerTakesNoChanges},
    LinkCase{"link_cut_during_a_statement",
             "server closed the connection unexpectedly\n\tThis probably means the server "
             "terminated abnormally\n\tbefore or while processing the request.",
             false, kServerLinkLost}),
    NameField());
// clang-format on

}  // namespace
