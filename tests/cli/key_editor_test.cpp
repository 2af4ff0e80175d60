// The key editor's command side: the clip's data the page is given, safe in
// a script element whatever a file is named, and the pictures' size.
#include "cli/key_editor/key_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(KeyEditor, NamesBecomeJsonStringsThatCannotEndTheScript) {
    const struct {
        std::string text, json;
    } cases[] = {
        {"clip.y4m", "\"clip.y4m\""},
        {"a \"quoted\" \\ name", "\"a \\\"quoted\\\" \\\\ name\""},
        {"</script><script>alert(1)</script>",
         "\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\""},
        {"a&b", "\"a\\u0026b\""},
        {"tab\tline\nbreak\x1b[31m\x7f", "\"tab\\u0009line\\u000abreak\\u001b[31m\\u007f\""},  // as it is
        {"caf\xc3\xa9 \xe6\x98\xa0", "\"caf\xc3\xa9 \xe6\x98\xa0\""},                          // UTF-8 kept
        {"bad\xff\xc3", "\"bad\\udcff\\udcc3\""},  // bytes that are not UTF-8, for the page to turn back
        {"c1 \xc2\x85", "\"c1 \\u0085\""},
        {"\xe2\x80\xa8 and \xe2\x80\xa9", "\"\\u2028 and \\u2029\""},
    };
    for (const auto &c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.text;
}

TEST(KeyEditor, PageHoldsTheClipInPlaceOfItsMark) {
    EditorClip clip;
    clip.input = "</script>.y4m";
    clip.width = 64;
    clip.height = 48;
    clip.frames = 3;
    clip.pictures = {0, 1, 2};
    clip.out_w = 32;
    clip.out_h = 24;
    clip.keys_file = "keys.txt";
    clip.output = "-path.y4m";
    const std::string page = editor_page(clip);
    // The mark has to be gone as well as the data present: a page still holding it would have a
    // script without a clip.
    EXPECT_EQ(page.find("@CLIP@"), std::string::npos);
    EXPECT_NE(page.find(editor_clip_json(clip)), std::string::npos);
    EXPECT_NE(page.find("\"frame-000002.jpg\""), std::string::npos);
    // The search takes the whole name, because a bare closing tag may rightly stand in the page's
    // own markup.
    EXPECT_EQ(page.find("</script>.y4m"), std::string::npos);
}

// An empty folder must add no slash in front of the name, or the link would point to the root.
TEST(KeyEditor, PageLinksEachPictureInItsFolder) {
    // The folder -> the page's link to the picture of frame 24.
    const std::pair<std::string, std::string> cases[] = {
        {"", "frame-000024.jpg"},
        {"frames-Ab12Cd", "frames-Ab12Cd/frame-000024.jpg"},
        {"frames-4711-0", "frames-4711-0/frame-000024.jpg"},
    };
    for (const auto &[folder, file] : cases) {
        EditorClip clip;
        clip.pictures = {0, 24};
        clip.pictures_folder = folder;
        // The 1 is a place in the list of pictures and not a frame number: it picks frame 24,
        // padded to six digits in the name.
        EXPECT_EQ(editor_picture_file(clip, 1), file) << folder;
        EXPECT_NE(editor_clip_json(clip).find("{\"frame\": 24, \"file\": \"" + file + "\"}"),
                  std::string::npos)
            << folder;
    }
}

TEST(KeyEditor, FullSizePicturesAreLinkedApartFromThePictures) {
    EditorClip clip;
    clip.pictures = {0, 12, 24};
    clip.full_size = {0, 24};
    clip.pictures_folder = "frames-Ab12Cd";
    const std::string json = editor_clip_json(clip);
    // The closing bracket is part of the match, so frame 12, which has no full-size picture,
    // cannot slip into the list.
    EXPECT_NE(json.find("\"full_size\": [{\"frame\": 0, \"file\": \"frames-Ab12Cd/frame-000000-full.jpg\"}, "
                        "{\"frame\": 24, \"file\": \"frames-Ab12Cd/frame-000024-full.jpg\"}]"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"frame\": 12, \"file\": \"frames-Ab12Cd/frame-000012.jpg\"}"), std::string::npos);
}

// Only the width is bounded, at 960, and small frames are not enlarged. For 1280x721 the scale is
// 0.75 and 721 * 0.75 = 540.75 gives 541; for 8192x3 the height would be 0.35, which is held at 1
// so that no picture is empty.
TEST(KeyEditor, PicturesKeepTheFrameShapeAtMostTheWidestSize) {
    const struct {
        int w, h, picture_w, picture_h;
    } cases[] = {
        {1920, 1080, 960, 540}, {640, 480, 640, 480}, {1280, 721, 960, 541},  // 540.75 rounded
        {32768, 1, 960, 1},     {1, 32768, 1, 32768}, {8192, 3, 960, 1},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        editor_picture_size(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.picture_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.picture_h) << c.w << "x" << c.h;
    }
}

// A tag counts only as a whole and with both numbers above zero; a missing part or a trailing
// letter gives 25:1 instead.
TEST(KeyEditor, FrameRateFromTheHeaderOr25) {
    const struct {
        const char *tag;
        int64_t num, den;
    } cases[] = {{"F30000:1001", 30000, 1001},
                 {"F25:1", 25, 1},
                 {"", 25, 1},
                 {"F0:1", 25, 1},
                 {"F25:0", 25, 1},
                 {"F25", 25, 1},
                 {"F25:1x", 25, 1},
                 {"F-5:1", 25, 1}};
    for (const auto &c : cases) {
        // Starting from 0 shows that both values are written for a refused tag too.
        int64_t num = 0, den = 0;
        frame_rate_of(c.tag, &num, &den);
        EXPECT_EQ(num, c.num) << c.tag;
        EXPECT_EQ(den, c.den) << c.tag;
    }
}

}  // namespace
