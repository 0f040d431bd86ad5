#include "environment/LanAddress.h"

#include "tests/environment/OwnAddressFakes.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <algorithm>

namespace sonorite {
namespace {

using test::MockHostNameResolver;
using ::testing::Return;
using Outcome = HostLookup::Outcome;

struct LanCase {
    const char* name;
    HostLookup lookup;
    std::u16string address;
};

class GetLanAddressTable : public ::testing::TestWithParam<LanCase> {};

TEST_P(GetLanAddressTable, FirstAddressOrAFailureText) {
    MockHostNameResolver resolver;
    EXPECT_CALL(resolver, HostName()).WillOnce(Return(std::string("table-pc")));
    EXPECT_CALL(resolver, Resolve("table-pc")).WillOnce(Return(GetParam().lookup));
    EXPECT_EQ(GetLanAddress(resolver), GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetLanAddressTable,
    ::testing::Values(LanCase{"OneAddress", {Outcome::Found, {{192, 168, 0, 10}}}, u"192.168.0.10"},
                      LanCase{"FirstOfSeveralInResolverOrder",
                              {Outcome::Found, {{192, 168, 0, 10}, {10, 0, 0, 1}, {127, 0, 0, 1}}},
                              u"192.168.0.10"},
                      LanCase{"ResolverOrderNotSorted",
                              {Outcome::Found, {{10, 0, 0, 1}, {1, 2, 3, 4}}},
                              u"10.0.0.1"},
                      LanCase{"NoAddressRecord", {Outcome::NoAddress, {}}, u"0 またはDHCPサーバ"},
                      LanCase{"ResolverFails", {Outcome::Failed, {}}, u"エラー"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GetLanAddress, UnreadableHostNameIsAnErrorWithoutLookup) {
    MockHostNameResolver resolver;
    EXPECT_CALL(resolver, HostName()).WillOnce(Return(std::nullopt));
    EXPECT_CALL(resolver, Resolve).Times(0);
    EXPECT_EQ(GetLanAddress(resolver), u"エラー");
}

TEST(GetLanAddress, EveryCallResolvesAgain) {
    MockHostNameResolver resolver;
    EXPECT_CALL(resolver, HostName()).Times(2).WillRepeatedly(Return(std::string("pc")));
    EXPECT_CALL(resolver, Resolve("pc"))
        .WillOnce(Return(HostLookup{Outcome::Found, {{10, 0, 0, 1}}}))
        .WillOnce(Return(HostLookup{Outcome::Found, {{10, 0, 0, 2}}}));
    EXPECT_EQ(GetLanAddress(resolver), u"10.0.0.1");
    EXPECT_EQ(GetLanAddress(resolver), u"10.0.0.2");
}

TEST(LookupOutcomeOfError, NameWithoutAddressIsTheOnlyNoAddressCase) {
#ifdef EAI_NODATA
    EXPECT_EQ(LookupOutcomeOfError(EAI_NODATA), Outcome::NoAddress);
#endif
#ifdef EAI_ADDRFAMILY
    EXPECT_EQ(LookupOutcomeOfError(EAI_ADDRFAMILY), Outcome::NoAddress);
#endif
    for (int error : {EAI_NONAME, EAI_AGAIN, EAI_FAIL, EAI_MEMORY, EAI_SYSTEM, EAI_SERVICE}) {
        EXPECT_EQ(LookupOutcomeOfError(error), Outcome::Failed) << gai_strerror(error);
    }
}

TEST(SystemHostNameResolver, ResolvesLocalhostFromTheHostsFile) {
    SystemHostNameResolver resolver;
    const auto name = resolver.HostName();
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->empty());
    const HostLookup lookup = resolver.Resolve("localhost");
    if (lookup.outcome != Outcome::Found) {
        GTEST_SKIP() << "localhost does not resolve to IPv4 here";
    }
    ASSERT_FALSE(lookup.addresses.empty());
    EXPECT_EQ(lookup.addresses.front()[0], 127);
}

TEST(SystemHostNameResolver, GivesOneOfTheThreeForms) {
    SystemHostNameResolver resolver;
    const std::u16string address = GetLanAddress(resolver);
    const bool failureText = address == u"エラー" || address == u"0 またはDHCPサーバ";
    const bool dotted = !address.empty() && std::count(address.begin(), address.end(), u'.') == 3 &&
                        address.find_first_not_of(u"0123456789.") == std::u16string::npos;
    EXPECT_TRUE(failureText || dotted);
}

} // namespace
} // namespace sonorite
