/*
 * Exercises the tracker's frame sources: a synthetic camera that draws cards on a desk, a folder
 * of images, a recorded video, and the factory that chooses a source by name. Frames come from
 * Open, Start and then Read, which returns false once a folder or video is used up. The virtual
 * camera also reports in Truth where the cards lie in the frame last read, so a moved card is read
 * again before its corners are checked.
 */
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "ArTestSupport.h"
#include "platform/tracker/CameraSource.h"
#include "platform/tracker/VideoRecorder.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv {
namespace {

// Where the diagonals cross: the image of the card's centre, also under perspective.
cv::Point2f Centre(const std::array<cv::Point2f, 4>& q) {
    // Solves q[0] + t * d1 = q[1] + s * d2 for t with cross products. For the square (0,0), (2,0),
    // (2,2), (0,2) this is 4 / 8 = 0.5, giving (1,1); averaging the corners would miss the centre
    // of a tilted card. The diagonals must not be parallel, or the divisor is zero.
    const cv::Point2f d1 = q[2] - q[0], d2 = q[3] - q[1], r = q[1] - q[0];
    const float t = (r.x * d2.y - r.y * d2.x) / (d1.x * d2.y - d1.y * d2.x);
    return q[0] + d1 * t;
}

TEST(VirtualCamera, ShowMoveDragHide) {
    VirtualCamera cam(test::DeckDir());
    ASSERT_TRUE(cam.Open() && cam.Start());
    ASSERT_EQ(cam.CardNames().size(), 21u);
    CameraFrame desk;
    ASSERT_TRUE(cam.Read(desk));
    EXPECT_TRUE(cam.Truth().empty());

    ASSERT_TRUE(cam.ShowNumber(3));
    CameraFrame f;
    ASSERT_TRUE(cam.Read(f));
    ASSERT_EQ(cam.Truth().size(), 1u);
    EXPECT_EQ(cam.Truth()[0].name, "target1_03");
    EXPECT_EQ(cam.Truth()[0].number, 3);
    EXPECT_NEAR(Centre(cam.Truth()[0].corners).x, 320, 1);
    EXPECT_NEAR(Centre(cam.Truth()[0].corners).y, 240, 1);
    EXPECT_GT(cv::norm(f.image, desk.image, cv::NORM_L1), 0);

    // Moving right by half the frame; a top-away tilt makes the top edge shorter.
    cam.MoveCard("target1_03", 0.5, 0, 40);
    cam.Read(f);
    const auto& q = cam.Truth()[0].corners;
    // Placement counts half frame widths from the centre, so 0.5 is 320 + 0.5 * 320 = 480.
    EXPECT_NEAR(Centre(q).x, 480, 6);
    // Corners run from the top left along the top edge, so 0-1 is the top and 3-2 the bottom.
    EXPECT_LT(cv::norm(q[1] - q[0]), cv::norm(q[2] - q[3]));

    cam.DragTo(100, 380);
    cam.Read(f);
    EXPECT_NEAR(Centre(cam.Truth()[0].corners).x, 100, 6);
    EXPECT_NEAR(Centre(cam.Truth()[0].corners).y, 380, 6);

    cam.HideCard("target1_03");
    cam.Read(f);
    EXPECT_TRUE(cam.Truth().empty());
    EXPECT_FALSE(cam.ShowCard("no_such_card"));
    EXPECT_TRUE(cam.RequestFocusMode(FocusMode::ContinuousAuto));
}

TEST(VirtualCamera, DragMovesTheCardShownLast) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.ShowNumber(1);
    cam.ShowCard("puzzle");
    cam.DragTo(480, 240);
    // DragTo takes pixels and inverts the placement rule: (480 - 320) / 320 = 0.5.
    EXPECT_NEAR(cam.Placement("puzzle")->x, 0.5, 1e-9);
    EXPECT_NEAR(cam.Placement("target1_01")->x, 0.0, 1e-9);
}

// Drawing a card small must not wear the card down: the same scene gives the same picture
// however often it is drawn, and a large view afterwards is as sharp as before.
TEST(VirtualCamera, DrawingACardSmallLeavesItUnchanged) {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.ShowCard("target1_04");
    CardPlacement big, small;
    big.distance = cam.DistanceForArea("target1_04", 0.5);
    small.distance = cam.DistanceForArea("target1_04", 0.05);
    cam.PlaceCard("target1_04", big);
    // A cv::Mat copy shares its pixels, so clone() keeps this picture apart from later drawing.
    const cv::Mat bigBefore = cam.Render().clone();
    cam.PlaceCard("target1_04", small);
    const cv::Mat smallFirst = cam.Render().clone();
    for (int i = 0; i < 5; ++i) cam.Render();
    EXPECT_EQ(cv::norm(cam.Render(), smallFirst, cv::NORM_INF), 0);
    cam.PlaceCard("target1_04", big);
    EXPECT_EQ(cv::norm(cam.Render(), bigBefore, cv::NORM_INF), 0);
}

TEST(ImageFolderSource, ReadsFilesInNameOrder) {
    const auto dir = test::TempDir("folder");
    const char* names[] = {"b.png", "a.png", "c.png", "notes.txt"};
    const int values[] = {20, 10, 30, 0};
    // Written out of order, b with 20 before a with 10, so reading 10, 20, 30 shows sorting by
    // name; the text file must be passed over.
    for (int i = 0; i < 3; ++i)
        cv::imwrite(dir + "/" + names[i], cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(values[i])));
    std::FILE* txt = std::fopen((dir + "/" + names[3]).c_str(), "w");
    std::fclose(txt);

    ImageFolderSource src(dir);
    ASSERT_TRUE(src.Open() && src.Start());
    EXPECT_EQ(src.Intrinsics().width, 64);
    CameraFrame f;
    std::vector<int> seen;
    while (src.Read(f)) seen.push_back(f.image.at<cv::Vec3b>(0, 0)[0]);
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
    EXPECT_FALSE(ImageFolderSource(dir + "/missing").Open());
}

TEST(VideoRecorder, RecordedFramesReplayThroughTheVideoSource) {
    const auto dir = test::TempDir("video");
    const std::string path = dir + "/take.avi";
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.Start();
    cam.ShowNumber(7);
    std::vector<cv::Mat> written;
    {
        // The inner block ends the recorder's life before the file is opened for replay.
        VideoRecorder rec;
        ASSERT_TRUE(rec.Open(path, 30.0));
        CameraFrame f;
        for (int i = 0; i < 12; ++i) {
            cam.MoveCard("target1_07", -0.3 + 0.05 * i, 0, 10);
            ASSERT_TRUE(cam.Read(f));
            ASSERT_TRUE(rec.Write(f.image));
            written.push_back(f.image.clone());
        }
        EXPECT_EQ(rec.FramesWritten(), 12);
    }
    VideoFileSource src(path);
    ASSERT_TRUE(src.Open() && src.Start());
    EXPECT_NEAR(src.FrameRate(), 30.0, 0.01);
    CameraFrame f;
    int n = 0;
    while (src.Read(f)) {
        // Guards the index into written should the replay yield extra frames.
        ASSERT_LT(n, 12);
        ASSERT_EQ(f.image.size(), written[n].size());
        // Lossy codec: close, not equal.
        EXPECT_LT(cv::norm(f.image, written[n], cv::NORM_L1) / f.image.total(), 12.0);
        EXPECT_NEAR(f.timeSeconds, n / 30.0, 1e-6);
        ++n;
    }
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(VideoFileSource(dir + "/missing.avi").Open());
}

TEST(CameraSource, FactoryPicksTheKindFromTheName) {
    const auto dir = test::TempDir("factory");
    EXPECT_EQ(MakeCameraSource("virtual")->Describe(), "virtual");
    // A number names a webcam, an existing directory a folder source, and a file name a video,
    // which need not exist yet.
    EXPECT_EQ(MakeCameraSource("2")->Describe(), "webcam:2");
    EXPECT_EQ(MakeCameraSource(dir)->Describe(), "folder:" + dir);
    EXPECT_EQ(MakeCameraSource("clip.avi")->Describe(), "video:clip.avi");
    auto k = CameraIntrinsics::FromHorizontalFov(640, 480);
    // The default field of view is 60 degrees: half the width over fx is tan(30).
    EXPECT_NEAR(std::atan(320.0 / k.fx) * 2 * 180 / CV_PI, 60.0, 1e-9);
}

}  // namespace
}  // namespace zv
