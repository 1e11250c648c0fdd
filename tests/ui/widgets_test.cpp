// Buttons, check boxes, labels and input boxes: hit boxes, the one-frame click, text rows and font sizes.
#include "support/ui/recording_renderer.h"
#include "ui/bouton.h"
#include "ui/input_box.h"
#include "ui/text_label.h"

#include <gtest/gtest.h>

namespace {

// Window 1000 x 1000, so window pixels equal virtual units.
struct ButtonFixture : ::testing::Test {
    // Records the draw calls; the size table gives jouer.png a 100 × 40 image.
    RecordingRenderer rec;
    bouton b;
    void SetUp() override
    {
        rec.sizes["data/img/btn/jouer.png"] = {100, 40};
        b.setImage("jouer.png");
        b.setPosition(100, 500); // hit box x 100..250, y 440..500
        b.visible = true;
    }
    // One frame with the mouse at (mx, my) and the button down or up, in a 1000 × 1000 window at
    // 60 frames a second.
    void frame(int mx, int my, bool down) { b.updateAndDraw(mx, my, 1000, 1000, down, false, 0.016f); }
};

} // namespace

// A press over the button sets clickState to -1; the release reports clicked for that frame only,
// then clickState returns to 0.
TEST_F(ButtonFixture, ClickReportedForExactlyOneFrameOnRelease)
{
    frame(200, 480, false);
    EXPECT_TRUE(b.hovered);
    frame(200, 480, true);
    EXPECT_EQ(b.clickState, -1);
    EXPECT_FALSE(b.clicked);
    frame(200, 480, false);
    EXPECT_TRUE(b.clicked);
    frame(200, 480, false);
    EXPECT_FALSE(b.clicked);
    EXPECT_EQ(b.clickState, 0);
}

// The press survives leaving the button: releasing outside keeps clickState -1, and the next
// button-up frame over it completes the click.
TEST_F(ButtonFixture, SlideOffKeepsPressUntilBackOverWithButtonUp)
{
    frame(200, 480, true);
    frame(600, 480, true);
    frame(600, 480, false); // released outside: no click
    EXPECT_FALSE(b.clicked);
    EXPECT_EQ(b.clickState, -1);
    frame(200, 480, false); // back over it with the button up completes the click
    EXPECT_TRUE(b.clicked);
}

// While hidden, the button neither clicks nor drops its press; shown again with the button up, it
// clicks.
TEST_F(ButtonFixture, HiddenWhilePressedResumesAndDisabledNeverHovers)
{
    frame(200, 480, true);
    b.visible = false;
    frame(200, 480, false);
    EXPECT_FALSE(b.clicked);
    EXPECT_EQ(b.clickState, -1);
    b.visible = true;
    frame(200, 480, false);
    EXPECT_TRUE(b.clicked);

    // A disabled button ignores hover and clicks and is drawn with a plain white tint.
    bouton d;
    d.setImage("jouer.png");
    d.setPosition(100, 500);
    d.visible = true;
    d.enabled = false;
    d.updateAndDraw(200, 480, 1000, 1000, true, false, 0.016f);
    d.updateAndDraw(200, 480, 1000, 1000, false, false, 0.016f);
    EXPECT_FALSE(d.hovered);
    EXPECT_FALSE(d.clicked);
    EXPECT_EQ(rec.quads.back().colour, (Rgba{255, 255, 255, 255})); // drawn white
}

TEST_F(ButtonFixture, HitBoxIsOneAndAHalfTimesTheImageAndMissingImageIsEmpty)
{
    // The edges of the 150 × 60 box: x 249 and y 441 are inside, x 251 and y 439 are outside.
    frame(249, 441, false);
    EXPECT_TRUE(b.hovered);
    frame(251, 480, false);
    EXPECT_FALSE(b.hovered);
    frame(200, 439, false);
    EXPECT_FALSE(b.hovered);

    // An image with no known size gives an empty hit box, so even its own corner is not hovered.
    bouton missing;
    missing.setImage("absent.png");
    missing.visible = true;
    missing.setPosition(100, 500);
    missing.updateAndDraw(100, 500, 1000, 1000, true, false, 0.f);
    EXPECT_FALSE(missing.hovered);
}

TEST(Bouton, CaptionOnlyHitBoxAndLongCaptionCut)
{
    RecordingRenderer rec;
    TextRenderer font(nullptr, nullptr);
    font.size = 16;
    bouton b;
    b.setFont(&font);
    b.visible = true;
    b.setPosition(250, 500);
    // Captions are cut to kMaxName characters.
    b.setName(std::string(300, 'n'));
    EXPECT_EQ(b.name.size(), bouton::kMaxName);
    b.setName("");
    // With no image, the hit box runs from x 250 to 440 and from y 476 to 500, so x 445 and y 470
    // miss.
    b.updateAndDraw(430, 490, 1000, 1000, false, false, 0.f); // empty caption: still 190 wide, 24 high
    EXPECT_TRUE(b.hovered);
    EXPECT_EQ(rec.texts.back().size, 24);
    EXPECT_EQ(font.size, 16); // the shared size is restored
    b.updateAndDraw(445, 490, 1000, 1000, false, false, 0.f);
    EXPECT_FALSE(b.hovered);
    b.updateAndDraw(300, 470, 1000, 1000, false, false, 0.f);
    EXPECT_FALSE(b.hovered);
}

TEST(Bouton, SecondImageReplacesTheFirstAndThumbnailIsTaller)
{
    RecordingRenderer rec;
    rec.sizes["data/map/unknown.bmp"] = {64, 48};
    bouton b;
    b.setImage("a.png");
    // Image names are looked up under data/img/btn/.
    b.setImage("b.png"); // owned: the first texture is freed, not leaked
    EXPECT_EQ(b.texture->path, "data/img/btn/b.png");
    // An empty thumbnail name falls back to data/map/unknown.bmp, and the button is 68 high
    // against the 48-pixel image.
    b.setThumbnail("");
    EXPECT_EQ(b.texture->path, "data/map/unknown.bmp");
    EXPECT_EQ(b.imageHeight, 68);
}

TEST(OptionBouton, OneClickTogglesOnce)
{
    RecordingRenderer rec;
    rec.sizes["data/img/btn/case_vide.png"] = {20, 20};
    rec.sizes["data/img/btn/case_erreur.png"] = {20, 20};
    // Starts showing the first box; the size table gives both box images 20 × 20.
    option_bouton o(true);
    o.shown = true;
    o.setGeometry(100, 500, 300, 20);
    auto frame = [&](bool down) { o.updateAndDraw(110, 490, 1000, 1000, down, false, 0.016f); };
    EXPECT_TRUE(o.firstShown());
    // One full press and release flips the box once; idle frames after it do not flip it again.
    frame(false);
    frame(true);
    frame(false);
    EXPECT_FALSE(o.firstShown());
    frame(false);
    frame(false);
    EXPECT_FALSE(o.firstShown()); // the second box only becomes clickable from the next press
    frame(true);
    frame(false);
    EXPECT_TRUE(o.firstShown());
}

TEST(TextLabel, RowsBreakAtStarsAndFiftySixColumns)
{
    using V = std::vector<std::string>;
    // A star ends a row and is dropped; two stars in a row give an empty row, and an empty text
    // gives one empty row.
    EXPECT_EQ(TextLabel::splitRows("Choisissez*un mode de connexion"), (V{"Choisissez", "un mode de connexion"}));
    EXPECT_EQ(TextLabel::splitRows("a**b"), (V{"a", "", "b"}));
    EXPECT_EQ(TextLabel::splitRows(""), (V{""}));
    const std::string sixty(60, 'x');
    // Rows break at 56 columns; a star in column 56 stays in the full row instead of ending a
    // further one.
    EXPECT_EQ(TextLabel::splitRows(sixty), (V{std::string(56, 'x'), std::string(4, 'x')}));
    const std::string starAt56 = std::string(55, 'y') + "*zz";
    EXPECT_EQ(TextLabel::splitRows(starAt56), (V{std::string(55, 'y') + "*", "zz"}));
    std::string stars(499, '*');
    // 499 stars give 500 rows, the last of them empty.
    EXPECT_EQ(TextLabel::splitRows(stars).size(), 500u);
}

TEST(TextLabel, FontSizeFollowsWidthAndTextIsBounded)
{
    // A 575-wide label gets size 16 in a 1024-wide window and 14 in an 800-wide one.
    EXPECT_EQ(TextLabel::fontSizeFor(575, 1024), 16);
    EXPECT_EQ(TextLabel::fontSizeFor(575, 800), 14);
    RecordingRenderer rec;
    TextRenderer font(nullptr, nullptr);
    TextLabel l;
    l.setFont(&font);
    l.setGeometry(100, 200, 575, 30);
    l.draw(1024, 768, false, 0.f); // hidden: the size is still written
    EXPECT_EQ(font.size, 16);
    EXPECT_TRUE(rec.texts.empty());
    l.visible = true;
    // Text is cut to kMaxText characters.
    l.setText(std::string(2000, 'q'));
    EXPECT_EQ(l.text.size(), TextLabel::kMaxText);
    l.setText("a*b");
    l.draw(1000, 1000, false, 0.f);
    ASSERT_EQ(rec.texts.size(), 2u);
    // The first row is drawn at 1000 - 200 = 800 and the next 16 units lower.
    EXPECT_EQ(rec.texts[0].y, 800);
    EXPECT_EQ(rec.texts[1].y, 800 - 16);
}

TEST(TextLabel, TheCaptionClockAdvancesWithDrawingAndWrapsAfterTwenty)
{
    RecordingRenderer rec;
    TextLabel l;
    // The clock wraps at 20: 19.5 + 0.75 gives 0.25 and 0.25 + 45 gives 5.25.
    l.clock = 19.f;
    l.draw(1000, 1000, false, 0.5f); // hidden labels keep time too
    EXPECT_FLOAT_EQ(l.clock, 19.5f);
    l.visible = true;
    l.draw(1000, 1000, false, 0.75f);
    EXPECT_FLOAT_EQ(l.clock, 0.25f);
    l.draw(1000, 1000, false, 45.f);
    EXPECT_FLOAT_EQ(l.clock, 5.25f);
}

TEST(InputBox, GeometryAndHighlightOnlyWhenFocused)
{
    RecordingRenderer rec;
    rec.sizes["data/img/btn/fond.bmp"] = {300, 24};
    rec.sizes["data/img/btn/suivant_droite.bmp"] = {20, 20};
    input_box box;
    // Text x is 300 + 575 / 8 = 371; the text sits 6 units above the box's y and the click button
    // 7 units above it.
    box.setGeometry(300, 700, 575, 30);
    EXPECT_EQ(box.text.x, 300 + 575 / 8);
    EXPECT_EQ(box.text.y, 706);
    EXPECT_EQ(box.clickButton.y, 707);
    box.draw(0, 0, 1000, 1000, false, false, 0.f);
    auto drew = [&](const std::string& p) {
        for (auto& q : rec.quads)
            if (q.texture == p)
                return true;
        return false;
    };
    // The fond.bmp highlight is drawn only while the box has focus.
    EXPECT_FALSE(drew("data/img/btn/fond.bmp"));
    box.focused = true;
    box.draw(0, 0, 1000, 1000, false, false, 0.f);
    EXPECT_TRUE(drew("data/img/btn/fond.bmp"));
}
