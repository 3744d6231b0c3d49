#pragma once
// Card pose in the engine's camera convention: camera x right, y up, z forward (the camera
// looks along +z). Card frame: origin at the card centre, printed face in the local XZ plane,
// +x to the card's right, +z towards its top edge, +y out of the printed face, width 1 unit.
//
// OpenCV works in its own frames (camera y down; card x right, y down the image, z into the
// card); these helpers convert once, here, so nothing else needs to care.
#include <array>

#include <glm/mat4x4.hpp>
#include <opencv2/core.hpp>

#include "platform/tracker/CameraSource.h"

namespace zv {

// Card point in OpenCV's card frame for a pixel of a card image of the given size.
cv::Point3d CardPointFromPixel(const cv::Point2f& pixel, const cv::Size& imageSize);
// OpenCV rotation (Rodrigues or matrix) and translation -> engine 4x4 pose.
glm::mat4 EnginePoseFromCv(const cv::Matx33d& rotation, const cv::Vec3d& translation);
// Pose from the four card corners (top-left, top-right, bottom-right, bottom-left, pixels).
bool PoseFromCorners(const std::array<cv::Point2f, 4>& corners, const cv::Size& cardImageSize,
                     const CameraIntrinsics& camera, glm::mat4& pose);
// Angle between the card's normal and the line of sight to its centre, degrees.
double ViewAngleDegrees(const glm::mat4& pose);

}  // namespace zv
