/*
 * Checks which diagnostic file names come out of a stem and three flags, and how name_excess
 * reports the first folder part, file name or joined path that goes beyond a NameLimits, with that
 * text, its byte length and the longest length allowed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camcore/file_names.hpp"

using camcore::DiagnosticFiles;
using camcore::NameExcess;
using camcore::NameLimits;

TEST(FileNames, DiagnosticFilesFollowTheirGates) {
    using V = std::vector<std::string>;
    // With no flag set, no names come back; the second flag alone gives only the HTML fit file for
    // the stem.
    EXPECT_EQ(camcore::diagnostic_names("300_0000", DiagnosticFiles{}), V{});
    EXPECT_EQ(camcore::diagnostic_names("300_0000", DiagnosticFiles{false, true, false}), V{"fit_arcs_300_0000.html"});
    // All three flags give nine names in a fixed order; some carry the stem and some do not.
    EXPECT_EQ(camcore::diagnostic_names("87_5000", DiagnosticFiles{true, true, true}),
              (V{"dxf_points_orignal.dxf", "dxf_points_orignal_polyline.dxf", "dxf_points_wheel_center_87_5000.dxf",
                 "dxf_points_wheel_center_87_5000_polyline.dxf", "info_wheel_diameter_87_5000.txt", "plot_compare.html",
                 "fit_arcs_87_5000.html", "fit_arcs_87_5000.dxf", "fit_arcs_87_5000.txt"}));
}

TEST(FileNames, NamesAndPathsWithinTheLimitsPass) {
    // With the default limits, a 255-byte name still passes.
    const NameLimits linux_limits;
    EXPECT_EQ(camcore::name_excess("/tmp/out", "CV_CAM.SPF", linux_limits).kind, NameExcess::None);
    EXPECT_EQ(camcore::name_excess("/tmp/out", std::string(255, 'n'), linux_limits).kind, NameExcess::None);
    // "/" + 254 + "/" + 4 bytes: 260 bytes and the NUL.
    const NameLimits tight{255, 261};
    EXPECT_EQ(camcore::name_excess("/" + std::string(254, 'f'), "name", tight).kind, NameExcess::None);
    // A root folder joins without a second slash, so the path is 5 bytes; the 4-byte name meets
    // its limit exactly.
    EXPECT_EQ(camcore::name_excess("/", "name", NameLimits{4, 6}).kind, NameExcess::None);  // "/name"
}

TEST(FileNames, TheFirstExcessIsNamedWithItsLengthAndTheLimit) {
    struct Case {
        std::string folder, name;
        NameLimits limits;
        NameExcess::Kind kind;
        std::string part;
        std::size_t length, longest;
    };
    const std::string long_part(256, 'd');
    // For a path, longest is one less than the path limit because the NUL counts. {255, 261}
    // allows 260 bytes, and the 261-byte path fails. The SPF name is 3 + 250 + 4 = 257 bytes.
    for (const Case& c : std::vector<Case>{
             {"/a/" + long_part + "/b", "x", NameLimits{}, NameExcess::FolderPart, long_part, 256, 255},
             {"/a", "CV_" + std::string(250, 'S') + ".SPF", NameLimits{}, NameExcess::Name,
              "CV_" + std::string(250, 'S') + ".SPF", 257, 255},
             // The folder's part is found before a name that is too long too.
             {"/" + long_part, std::string(300, 'n'), NameLimits{}, NameExcess::FolderPart, long_part, 256, 255},
             {"/" + std::string(254, 'f'), "names", NameLimits{255, 261}, NameExcess::Path,
              "/" + std::string(254, 'f') + "/names", 261, 260},
             {"/", "names", NameLimits{5, 6}, NameExcess::Path, "/names", 6, 5},
         }) {
        const NameExcess e = camcore::name_excess(c.folder, c.name, c.limits);
        EXPECT_EQ(e.kind, c.kind) << c.folder;
        EXPECT_EQ(e.part, c.part);
        EXPECT_EQ(e.length, c.length);
        EXPECT_EQ(e.longest, c.longest);
    }
}
