// Scramble, request URL, key setting, XML adaptor and adapter address: the pieces under every request.
#include "online/adapter_mac.h"
#include "online/web_client.h"
#include "platform/web/adapter_address.h"
#include "platform/web/xml_dom.h"
#include "support/account_service/account_service_double.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Pins scrambleText's output for one fixed text and key, so any change to the scramble or its hex
// form shows here.
TEST(Scramble, MatchesTheKnownVector)
{
    EXPECT_EQ(scrambleText("method=get_niveau_grade&J=5&LAVERSION=151", 0x11223344u),
              "1295656792B571F7621477D7F2D454770316C4563255747370E0E17370872745416606B5E0A0E132475");
}

TEST(Scramble, RoundTripsThroughTheDoubleDecoder)
{
    const uint32_t key = 0xA5C3F00Fu;
    const std::string cases[] = {
        "method=get_id&LELOGIN=a&LEPASS=b&LESOFT=2&LAVERSION=151",
        "method=set_mp3&&LAVERSION=151",                           // empty parameter text
        "method=get_id&LELOGIN=x&LEPASS=p&q=r&LAVERSION=151",      // '&' and '=' inside a value
        "method=info_joueur&NAME=\xE9\xFF\x80\x01&LAVERSION=151",   // bytes >= 0x80 and control bytes
    };
    for (const std::string& text : cases) {
        std::string enc = scrambleText(text, key);
        // Two hex digits per byte plus the leading '1': the 55-byte first case gives 111
        // characters.
        ASSERT_EQ(enc.size(), 2 * text.size() + 1);
        EXPECT_EQ(enc[0], '1');
        EXPECT_EQ(enc.find_first_not_of("0123456789ABCDEF"), std::string::npos) << enc;
        test::AccountServiceDouble::Request r = test::AccountServiceDouble::decode(enc, key);
        // The decoded text must equal the input byte for byte, bytes of 0x80 and above and control
        // bytes included.
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(r.formError, "") << text;
    }
    // The empty parameter text becomes one empty pair between the method and LAVERSION.
    auto r = test::AccountServiceDouble::decode(scrambleText(cases[1], key), key);
    // There is one pair only, so the method and LAVERSION are not counted among params; the empty
    // text between them gives a pair with an empty name.
    ASSERT_EQ(r.params.size(), 1u);
    EXPECT_EQ(r.params[0].first, "");
}

TEST(Scramble, RequestUrlJoinsBaseMethodAndVersion)
{
    WebClient web(0u); // key 0 leaves the bytes as they are, so the hex is the text itself
    web.setAccountHost("svc.example:8080");
    // The URL ends in crypt=1 followed by the scrambled text without its own leading '1', so the
    // whole scrambled text appears once after crypt=.
    EXPECT_EQ(web.buildRequestUrl("get_id", "A=1"),
              "http://svc.example:8080/script/vantorelle/xml_layer.php?crypt=1" +
                  scrambleText("method=get_id&A=1&LAVERSION=151", 0).substr(1));
    web.setAccountHost("https://secure.example");
    EXPECT_EQ(web.baseUrl(), "https://secure.example");
    // A long host is no longer limited by a fixed base-address buffer.
    std::string longHost(150, 'h');
    web.setAccountHost(longHost);
    EXPECT_EQ(web.baseUrl(), "http://" + longHost);
}

// The key comes from the environment variable named by kScrambleKeyVariable. A 0x-prefixed hex or
// decimal value that fits 32 bits is taken; anything else, or no variable, gives
// kDefaultScrambleKey.
TEST(Scramble, KeyComesFromTheSettingWithTheBuiltInDefault)
{
    struct Case {
        const char* value; // nullptr: unset
        uint32_t key;
    } cases[] = {
        {nullptr, kDefaultScrambleKey}, {"0x11223344", 0x11223344u}, {"305419896", 305419896u},
        {"junk", kDefaultScrambleKey},  {"0x1FFFFFFFF", kDefaultScrambleKey}, {"-5", kDefaultScrambleKey},
    };
    // setenv with overwrite 1 replaces the previous case's value, so each case sees only its own
    // setting.
    for (const Case& c : cases) {
        if (c.value)
            setenv(kScrambleKeyVariable, c.value, 1);
        else
            unsetenv(kScrambleKeyVariable);
        // 0x1FFFFFFFF needs 33 bits and -5 is negative, so both give the default rather than a cut
        // or wrapped key.
        EXPECT_EQ(scrambleKeySetting(), c.key) << (c.value ? c.value : "(unset)");
        // A WebClient built after the variable changes picks up the same key.
        EXPECT_EQ(WebClient().scrambleKey, c.key);
    }
    unsetenv(kScrambleKeyVariable);
}

namespace {
std::optional<platform::XmlNode> parse(const std::string& s) { return platform::parseXmlDocument(s.data(), s.size()); }
} // namespace

TEST(XmlDom, ReadsChildrenNamesTextAndAttributes)
{
    auto root = parse("<?xml version=\"1.0\"?>\n<root>\n  <A id=\"3\" x='y'>one<B>two</B><!-- c -->three</A>\n"
                      "  <![CDATA[<raw>]]>\n  <C>  </C>\n</root>\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "root");
    // Whitespace-only text between elements is dropped, so a pretty-printed reply has element children.
    ASSERT_EQ(root->children.size(), 3u);
    const platform::XmlNode& a = root->children[0];
    EXPECT_TRUE(a.element);
    EXPECT_EQ(a.text(), "onetwothree"); // descendants' text, comment left out
    ASSERT_NE(a.attribute("id"), nullptr);
    EXPECT_EQ(*a.attribute("id"), "3");
    EXPECT_EQ(a.attribute("ID"), nullptr); // attribute names are exact
    EXPECT_FALSE(root->children[1].element);
    EXPECT_EQ(root->children[1].text(), "<raw>");
    // The spaces inside C are dropped as well, so it has no children and empty text.
    EXPECT_EQ(root->children[2].text(), "");
    EXPECT_TRUE(root->children[2].children.empty());
}

// Text comes out in Windows-1252 bytes: UTF-8 is converted, characters the code page lacks become
// '?', and character references are resolved.
TEST(XmlDom, ConvertsTextToCp1252)
{
    auto root = parse("<r>\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD&#x153;</r>"); // é € 中 œ
    ASSERT_TRUE(root);
    // é becomes 0xE9, € becomes 0x80, 中 becomes '?', and the reference to œ becomes 0x9C.
    EXPECT_EQ(root->text(), "\xE9\x80?\x9C");
    // With ISO-8859-1 declared, the lone byte 0xE9, which is not valid UTF-8, is accepted and
    // kept.
    auto latin = parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>");
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->text(), "\xE9");
}

TEST(XmlDom, RefusesWhatIsNotAWellFormedSmallDocument)
{
    std::string deep;
    for (int i = 0; i < platform::kXmlMaxDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i < platform::kXmlMaxDepth + 1; ++i)
        deep += "</a>";
    // Each is refused: empty input, plain text, HTML with an unclosed br, mismatched tags, two
    // root elements, nesting past the cap, and a DOCTYPE that defines an entity used twice.
    const std::string bad[] = {
        "", "not xml", "<html><body><br></body></html>", "<a></b>", "<a/><b/>", deep,
        "<!DOCTYPE r [<!ENTITY e \"xxxxxxxxxx\">]><r>&e;&e;</r>",
    };
    for (const std::string& s : bad)
        EXPECT_FALSE(parse(s)) << s.substr(0, 40);
    EXPECT_FALSE(platform::parseXmlDocument(nullptr, 5));
}

// Replies built to be slow or large in the DOM: refused by the caps, and the caps' edges still parse.
TEST(XmlDom, ElementAndAttributeCapsBoundWhatReachesTheTree)
{
    auto attrs = [](int n) {
        std::string s = "<r";
        for (int i = 0; i < n; ++i)
            s += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
        return s + "/>";
    };
    auto elements = [](int n) {
        std::string s = "<r>";
        for (int i = 1; i < n; ++i)
            s += "<a/>";
        return s + "</r>";
    };
    auto spread = [](int perElement, int count) {
        std::string s = "<r>";
        for (int e = 0; e < count; ++e) {
            s += "<e";
            for (int i = 0; i < perElement; ++i)
                s += " a" + std::to_string(i) + "='x'";
            s += "/>";
        }
        return s + "</r>";
    };
    // Exactly at the per-element cap the document parses and every attribute is kept, the last one
    // included.
    auto one = parse(attrs(platform::kXmlMaxAttributesPerElement));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->attributes.size(), static_cast<std::size_t>(platform::kXmlMaxAttributesPerElement));
    const std::string last = std::to_string(platform::kXmlMaxAttributesPerElement - 1);
    ASSERT_NE(one->attribute("a" + last), nullptr);
    EXPECT_EQ(*one->attribute("a" + last), last);
    EXPECT_FALSE(parse(attrs(platform::kXmlMaxAttributesPerElement + 1)));

    auto many = parse(elements(platform::kXmlMaxElements));
    ASSERT_TRUE(many);
    // The root counts toward kXmlMaxElements, so the largest accepted document has kXmlMaxElements
    // - 1 children.
    EXPECT_EQ(many->children.size(), static_cast<std::size_t>(platform::kXmlMaxElements - 1));
    EXPECT_FALSE(parse(elements(platform::kXmlMaxElements + 1)));

    // Attributes spread over many elements, each under the per-element cap, count toward the total.
    const int per = platform::kXmlMaxAttributesPerElement - 4, fit = platform::kXmlMaxAttributes / per;
    // fit is the largest element count whose attributes stay within kXmlMaxAttributes. Were that
    // total 1000 and per 16, fit would be 62: 992 attributes parse, while 63 elements with 1008
    // attributes are refused.
    EXPECT_TRUE(parse(spread(per, fit)));
    EXPECT_FALSE(parse(spread(per, fit + 1)));
}

TEST(XmlDom, ACancelledParseGivesNothing)
{
    const std::string doc = "<r><a x='1'/>text</r>";
    std::atomic<bool> stop{true};
    // A stop flag already set gives nothing, even for this small well-formed document; the same
    // flag cleared lets it parse.
    EXPECT_FALSE(platform::parseXmlDocument(doc.data(), doc.size(), &stop));
    stop = false;
    auto root = platform::parseXmlDocument(doc.data(), doc.size(), &stop);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->text(), "text");
}

TEST(AdapterAddress, FirstNonLoopbackInterfaceByName)
{
    // A per-process folder laid out like /sys/class/net, with one subfolder per interface holding
    // address and type files.
    fs::path dir = fs::temp_directory_path() / ("vt_sysnet_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    auto add = [&](const std::string& name, const std::string& address, const std::string& type) {
        fs::create_directories(dir / name);
        std::ofstream(dir / name / "address") << address << "\n";
        std::ofstream(dir / name / "type") << type << "\n";
    };
    // Only wlan0 and eth1 are type 1 with a non-zero address; lo and loop2 (type 772), dummy (all
    // zeros) and tun0 (empty) are left out.
    add("lo", "00:00:00:00:00:00", "772");
    add("loop2", "02:00:00:00:00:09", "772");
    add("wlan0", "AA:BB:CC:DD:EE:0F", "1");
    add("eth1", "02:42:ac:11:00:02", "1");
    add("dummy", "00:00:00:00:00:00", "1");
    add("tun0", "", "65534");
    // Addresses come lower-cased without colons, in interface-name order: eth1 before wlan0.
    EXPECT_EQ(platform::adapterAddresses(dir.string()), (std::vector<std::string>{"0242ac110002", "aabbccddee0f"}));

    char mac[100] = "unchanged";
    EXPECT_EQ(getAdapterMac(0, mac, dir.string()), 1);
    EXPECT_STREQ(mac, "0242ac110002");
    char none[100] = "";
    // Index 2 of two addresses returns 0 and leaves the buffer as it was; a missing folder also
    // gives 0.
    EXPECT_EQ(getAdapterMac(2, none, dir.string()), 0);
    EXPECT_STREQ(none, "");
    EXPECT_EQ(getAdapterMac(0, none, (dir / "missing").string()), 0);
    fs::remove_all(dir);
}

TEST(HttpGet, TimeOutsBodyLimitAndCancel)
{
    test::AccountServiceDouble svc(0);
    // Far slower than the time-out, however long a busy machine holds the request (cut short when the double closes).
    svc.answer("slow", test::AccountServiceDouble::Answer{200, "<r/>", "text/xml", 60000});
    svc.answer("big", std::string(5000, 'x'));
    svc.answer("page", test::AccountServiceDouble::Answer{404, "<missing/>", "text/xml"});
    auto url = [&](const char* method) {
        return "http://" + svc.host() + "/script/vantorelle/xml_layer.php?crypt=" +
               scrambleText(std::string("method=") + method + "&&LAVERSION=151", 0);
    };
    platform::HttpOptions quick;
    quick.receiveTimeoutMs = 200;
    // A 200 ms receive time-out against an answer held 60 s: nothing is received, and the error
    // names the time-out.
    platform::HttpReply slow = platform::httpGet(url("slow"), quick);
    EXPECT_FALSE(slow.received);
    EXPECT_EQ(slow.error, "receive time-out");

    platform::HttpOptions small;
    small.maxBodyBytes = 1000;
    // Past maxBodyBytes nothing counts as received and no partial body is kept.
    platform::HttpReply big = platform::httpGet(url("big"), small);
    EXPECT_FALSE(big.received);
    EXPECT_TRUE(big.body.empty());

    // The status is reported but an error page is still an answer.
    platform::HttpReply page = platform::httpGet(url("page"));
    EXPECT_TRUE(page.received);
    EXPECT_EQ(page.status, 404);
    EXPECT_EQ(page.body, "<missing/>");

    // A cancel flag set before the call gives no reply, even for the slow answer.
    std::atomic<bool> cancel{true};
    platform::HttpOptions cancelled;
    cancelled.cancel = &cancel;
    EXPECT_FALSE(platform::httpGet(url("slow"), cancelled).received);
    EXPECT_FALSE(platform::httpGet("file:///etc/passwd").received); // only http and https
}
