#include "door/net_address.h"

#include <gtest/gtest.h>

namespace zevano::door {
namespace {

TEST(FormatNetAddress, JoinsTheFourNumbers) {
  EXPECT_EQ(FormatNetAddress(1, 2, 3, 4), "1:2/3.4");
  EXPECT_EQ(FormatNetAddress(0, 0, 0, 0), "0:0/0.0");
  EXPECT_EQ(FormatNetAddress(2, 240, 5, 0), "2:240/5.0");
  EXPECT_EQ(FormatNetAddress(65535, 65535, 65535, 65535), "65535:65535/65535.65535");
}

struct ParseCase {
  const char *text;
  bool ok;
  NetAddress address;
};

TEST(ParseNetAddress, Cases) {
  const ParseCase cases[] = {
      {"1:2/3.4", true, {1, 2, 3, 4}},
      {"2:240/5", true, {2, 240, 5, 0}}, // no point: point 0
      {"2:2401/501.12", true, {2, 2401, 501, 12}},
      {"1:2/3.12345", true, {1, 2, 3, 1234}}, // the point has at most four characters
      {"1:2", false, {1, 2, 0, 0}},           // no node
      {"1/3.4", true, {1, 1, 3, 4}},          // no ":": the net is read from the start
      {"x1/3.4", false, {0, 0, 3, 4}},
      {"", false, {0, 0, 0, 0}},
      {"1:2/3.", false, {1, 2, 3, 0}},
      {"1:2/70000", false, {1, 2, 0, 0}}, // more than a word holds
      {"1::2/3", false, {1, 0, 3, 0}},
      {"0:0/0.0", true, {0, 0, 0, 0}},
  };
  for (const ParseCase &c : cases) {
    NetAddress a{9, 9, 9, 9};
    EXPECT_EQ(ParseNetAddress(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
    }
  }
}

TEST(ParseNetAddress, RoundTripsFormattedAddresses) {
  for (const NetAddress &in : {NetAddress{2, 240, 5, 0}, NetAddress{39, 160, 210, 7}}) {
    NetAddress out;
    ASSERT_TRUE(ParseNetAddress(FormatNetAddress(in.zone, in.net, in.node, in.point), out));
    EXPECT_EQ(out, in);
  }
}

} // namespace
} // namespace zevano::door
