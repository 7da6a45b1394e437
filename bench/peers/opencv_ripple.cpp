// A benchmark peer: the same kind of ripple as float maps built on all threads, then cv::remap.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Usage: opencv_ripple IN.tif OUT.tif MODE AMOUNT RIDGES
//   The same map as vips_ripple.c: MODE 0 turns about the centre, 1 moves along the ray, 2
//   shifts along the diagonal; the profile e (1 - cos(2 pi ridges e)), e falling from 1 at the
//   centre to 0 at half the larger side of a frame where the shorter side is stretched.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s IN.tif OUT.tif MODE AMOUNT RIDGES\n", argv[0]);
        return 2;
    }
    const int mode = std::atoi(argv[3]);
    const double amount = std::atof(argv[4]);
    const double ridges = std::atof(argv[5]);
    const cv::Mat in = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
    if (in.empty()) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    const int width = in.cols, height = in.rows;
    const double centreX = width / 2, centreY = height / 2;
    const double stretchX = width < height ? double(height) / width : 1.0;
    const double stretchY = width > height ? double(width) / height : 1.0;
    const double extent = std::max(width, height) / 2.0;
    const double turnScale = -amount / 57;
    const double frequency = 2 * 3.14159265358979323846 * ridges;

    cv::Mat mapX(height, width, CV_32FC1), mapY(height, width, CV_32FC1);
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            float* outX = mapX.ptr<float>(row);
            float* outY = mapY.ptr<float>(row);
            const double dy = (row - centreY) * stretchY;
            for (int col = 0; col < width; ++col) {
                const double dx = (col - centreX) * stretchX;
                const double r = std::sqrt(dx * dx + dy * dy);
                const double e = std::max(0.0, 1 - r / extent);
                const double profile = e * (1 - std::cos(frequency * e));
                double nx, ny;
                if (mode == 0) {
                    const double turn = turnScale * profile;
                    const double sine = std::sin(turn), cosine = std::cos(turn);
                    nx = dx * cosine - dy * sine;
                    ny = dx * sine + dy * cosine;
                } else if (mode == 1) {
                    const double k = 1 - 2 * amount / 8 * profile / (r + 1e-9);
                    nx = dx * k;
                    ny = dy * k;
                } else {
                    const double shift = amount * profile;
                    nx = dx + shift;
                    ny = dy + shift;
                }
                outX[col] = float(nx / stretchX + centreX);
                outY[col] = float(ny / stretchY + centreY);
            }
        }
    });
    cv::Mat out;
    cv::remap(in, out, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    if (!cv::imwrite(argv[2], out, {cv::IMWRITE_TIFF_COMPRESSION, 1})) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    return 0;
}
