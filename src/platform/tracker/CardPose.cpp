/*
 * Turns a card's four corners in a frame into its pose in engine axes, and measures how obliquely
 * a pose is seen. PoseFromCorners pairs the corners with card points, has OpenCV solve for
 * rotation and translation, and converts these with EnginePoseFromCv. ViewAngleDegrees reads the
 * normal and centre back from such a matrix's columns.
 */
#include "platform/tracker/CardPose.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

namespace zv {

// Both axes are divided by the width, which makes the card 1 wide: in a 300x400 image, pixel (0,
// 0) gives (-0.5, -0.667, 0).
cv::Point3d CardPointFromPixel(const cv::Point2f& pixel, const cv::Size& imageSize) {
    const double w = imageSize.width;
    return {pixel.x / w - 0.5, pixel.y / w - 0.5 * imageSize.height / w, 0.0};
}

glm::mat4 EnginePoseFromCv(const cv::Matx33d& r, const cv::Vec3d& t) {
    // Engine card (x, y, z) is OpenCV card (x, -z, -y); engine camera is OpenCV camera with
    // y negated. M = S * R * A with S = diag(1, -1, 1).
    const cv::Matx33d a(1, 0, 0, 0, 0, -1, 0, -1, 0);
    const cv::Matx33d s(1, 0, 0, 0, -1, 0, 0, 0, 1);
    // A and S each have determinant -1, so the product with R is still a proper rotation, not a
    // mirror image.
    const cv::Matx33d m = s * r * a;
    const cv::Vec3d tt = s * t;
    glm::mat4 pose(1.0f);
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) pose[c][row] = static_cast<float>(m(row, c));
    pose[3] = glm::vec4(tt[0], tt[1], tt[2], 1.0f);
    return pose;
}

bool PoseFromCorners(const std::array<cv::Point2f, 4>& corners, const cv::Size& cardImageSize,
                     const CameraIntrinsics& camera, glm::mat4& pose) {
    const float w = static_cast<float>(cardImageSize.width);
    const float h = static_cast<float>(cardImageSize.height);
    const cv::Point2f src[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    for (int i = 0; i < 4; ++i) {
        object.push_back(CardPointFromPixel(src[i], cardImageSize));
        image.emplace_back(corners[i].x, corners[i].y);
    }
    cv::Vec3d rvec, tvec;
    bool ok = false;
    try {
        ok = cv::solvePnP(object, image, camera.Matrix(), cv::noArray(), rvec, tvec, false,
                          cv::SOLVEPNP_IPPE);
    } catch (const cv::Exception&) {
        ok = false;
    }
    // A card centre at or behind the camera also fails; pose is then left unwritten.
    if (!ok || tvec[2] <= 0) return false;
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    pose = EnginePoseFromCv(r, tvec);
    return true;
}

double ViewAngleDegrees(const glm::mat4& pose) {
    const glm::vec3 normal(pose[1]);  // card +y, out of the face
    const glm::vec3 centre(pose[3]);
    const float len = std::sqrt(centre.x * centre.x + centre.y * centre.y + centre.z * centre.z);
    if (len <= 0) return 90.0;
    // Negated since the normal of a visible face points back at the camera: normal (0, 0, -1) with
    // centre (0, 0, 5) gives c = 1, so 0 degrees.
    const float c = -(normal.x * centre.x + normal.y * centre.y + normal.z * centre.z) / len;
    // Rounding can push c just past 1, where acos would return NaN.
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * 180.0 / CV_PI;
}

}  // namespace zv
