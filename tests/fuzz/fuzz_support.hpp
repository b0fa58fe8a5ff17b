// What the fuzz targets share: the input as text lines, a number reader like the host's float(),
// checks that stop the run on a broken promise, and a small reader of ASCII DXF group codes that
// turns LINE, ARC, CIRCLE, POINT and polyline entities into the records and points the drawing
// reader makes (with the same core samplers), so the DXF corpus seeds the drawing targets.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camcore/contour_checks.hpp"
#include "camcore/dxf_sampling.hpp"
#include "camcore/geometry.hpp"

namespace fuzz {

// A broken promise of the code under test: printed, then the run aborts, which the fuzzer saves
// as a finding and the replay test reports as a failure.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

// The lines of `text`, each with its line feed, as a text file's readlines() gives them.
inline std::vector<std::string_view> lines_with_ends(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return out;
}

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// The host's float() closely enough for fuzzing: white space around a decimal number, "nan" or
// "inf"; no hexadecimal forms, which float() refuses.
inline bool host_float(std::string_view text, double& out) {
    const std::string s(trim(text));
    if (s.empty() || s.find_first_of("xX") != std::string::npos || s.find('\0') != std::string::npos) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// Inputs that legitimately ask for more rows than this (a drawing sampled to more points, a
// profile block of a longer range) are not checked further: their cost is that of the size they
// ask for, which the code's own limits bound, and a run should not spend its time on them.
constexpr std::size_t kMaxRows = 200'000;

// ---------------------------------------------------------------- ASCII DXF

struct Tag {
    int code;
    std::string_view value;
};

struct DxfEntity {
    std::string_view type;
    std::vector<Tag> tags;
    // POLYLINE: the tags of its VERTEX entities, one list each.
    std::vector<std::vector<Tag>> vertices;
};

// The drawing's settings a target may take from "999" comment tags written "name=value"; the
// DXF corpus has none, and the defaults then follow the drawing's size.
struct Settings {
    std::optional<double> segment_length;
    std::optional<double> tolerance;
    camcore::Point offset{0.0, 0.0};
};

// The entities of the group-code pairs of `text` (a code line, then a value line); reading stops
// at the first code line that is no number, as a binary DXF's first line is.
inline std::vector<DxfEntity> read_entities(std::string_view text, Settings& settings) {
    std::vector<DxfEntity> out;
    std::size_t pos = 0;
    auto next_line = [&](std::string_view& line) {
        if (pos >= text.size()) return false;
        const std::size_t nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        line = trim(text.substr(pos, end - pos));
        pos = end + 1;
        return true;
    };
    bool in_polyline = false;
    std::string_view code_line, value;
    while (next_line(code_line) && next_line(value)) {
        int code = 0;
        const auto parsed = std::from_chars(code_line.data(), code_line.data() + code_line.size(), code);
        if (parsed.ec != std::errc() || parsed.ptr != code_line.data() + code_line.size()) break;
        if (code == 999) {
            const std::size_t eq = value.find('=');
            double v = 0.0;
            if (eq == std::string_view::npos || !host_float(value.substr(eq + 1), v)) continue;
            const std::string_view name = value.substr(0, eq);
            if (name == "seg") settings.segment_length = v;
            if (name == "tol") settings.tolerance = v;
            if (name == "dx") settings.offset.x = v;
            if (name == "dy") settings.offset.y = v;
            continue;
        }
        if (code == 0) {
            if (value == "VERTEX" && in_polyline) {
                out.back().vertices.emplace_back();
                continue;
            }
            in_polyline = value == "POLYLINE";
            if (value == "SEQEND") continue;
            out.push_back(DxfEntity{value, {}, {}});
            continue;
        }
        if (out.empty()) continue;
        if (in_polyline && !out.back().vertices.empty())
            out.back().vertices.back().push_back(Tag{code, value});
        else
            out.back().tags.push_back(Tag{code, value});
    }
    return out;
}

// The value of the first tag of `code`, or `fallback`; a value that is no number gives NaN.
inline double tag_number(const std::vector<Tag>& tags, int code, double fallback = 0.0) {
    for (const Tag& t : tags) {
        if (t.code != code) continue;
        double v = 0.0;
        return host_float(t.value, v) ? v : NAN;
    }
    return fallback;
}

// The integer value of the first tag of `code` (flags), or 0.
inline long long tag_int(const std::vector<Tag>& tags, int code) {
    for (const Tag& t : tags) {
        if (t.code != code) continue;
        long long v = 0;
        std::from_chars(t.value.data(), t.value.data() + t.value.size(), v);
        return v;
    }
    return 0;
}

inline std::string tag_text(const std::vector<Tag>& tags, int code) {
    for (const Tag& t : tags)
        if (t.code == code) return std::string(t.value);
    return std::string();
}

inline bool finite(camcore::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A light-weight polyline's vertices: each 10 starts one, 20 and 42 belong to the latest.
inline std::vector<camcore::PolylineVertex> lwpolyline_vertices(const std::vector<Tag>& tags) {
    std::vector<camcore::PolylineVertex> out;
    for (const Tag& t : tags) {
        double v = 0.0;
        if (!host_float(t.value, v)) v = NAN;
        if (t.code == 10) out.push_back(camcore::PolylineVertex{v, 0.0, 0.0});
        if (out.empty()) continue;
        if (t.code == 20) out.back().y = v;
        if (t.code == 42) out.back().bulge = v;
    }
    return out;
}

inline std::vector<camcore::PolylineVertex> polyline_vertices(const DxfEntity& e) {
    std::vector<camcore::PolylineVertex> out;
    for (const std::vector<Tag>& v : e.vertices)
        out.push_back({tag_number(v, 10), tag_number(v, 20), tag_number(v, 42)});
    return out;
}

// The vertices as the reader hands them to the samplers: refused (false) where a coordinate is
// not finite; a mirrored plane (extrusion 0, 0, -1) turns x and every bulge round.
inline bool reader_vertices(std::vector<camcore::PolylineVertex>& vertices, bool mirrored) {
    for (camcore::PolylineVertex& v : vertices) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y)) return false;
        if (mirrored) {
            v.x = -v.x;
            v.bulge = -v.bulge;
        }
    }
    return true;
}

inline bool mirrored_plane(const std::vector<Tag>& tags) {
    return camcore::is_flipped_extrusion(tag_number(tags, 210), tag_number(tags, 220), tag_number(tags, 230, 1.0));
}

// The largest coordinate magnitude written in the entities (at least 1), for default settings.
inline double drawing_extent(const std::vector<DxfEntity>& entities) {
    double extent = 1.0;
    auto take = [&](const std::vector<Tag>& tags) {
        for (const Tag& t : tags) {
            double v = 0.0;
            if ((t.code == 10 || t.code == 20 || t.code == 11 || t.code == 21 || t.code == 40) &&
                host_float(t.value, v) && std::isfinite(v))
                extent = std::fmax(extent, std::fabs(v));
        }
    };
    for (const DxfEntity& e : entities) {
        if (e.type != "LINE" && e.type != "ARC" && e.type != "CIRCLE" && e.type != "POINT" && e.type != "LWPOLYLINE" &&
            e.type != "POLYLINE")
            continue;
        take(e.tags);
        for (const auto& v : e.vertices) take(v);
    }
    return extent;
}

// The points and records of the drawing's contour entities, made as the drawing reader makes
// them. False where the reader would refuse an entity (a coordinate that is not finite).
struct Drawing {
    std::vector<camcore::DrawnEntity> entities;
    std::vector<camcore::Point> points;
};

inline bool add_entity(const DxfEntity& e, const Settings& s, Drawing& d) {
    using camcore::Point;
    const camcore::MessageSink quiet = [](const std::string&) {};
    camcore::DrawnEntity rec;
    rec.type = std::string(e.type);
    rec.handle = tag_text(e.tags, 5);
    rec.layer = tag_text(e.tags, 8);
    rec.first = d.points.size();
    const Point at{tag_number(e.tags, 10), tag_number(e.tags, 20)};
    if (e.type == "LWPOLYLINE" || e.type == "POLYLINE") {
        std::vector<camcore::PolylineVertex> v = e.type == "LWPOLYLINE" ? lwpolyline_vertices(e.tags)
                                                                        : polyline_vertices(e);
        const long long flags = tag_int(e.tags, 70);
        const bool mirrored = mirrored_plane(e.tags) && (e.type == "LWPOLYLINE" || (flags & (8 | 16 | 64)) == 0);
        if (!reader_vertices(v, mirrored)) return false;
        const bool closed = (flags & 1) != 0;
        camcore::add_polyline_points(v, closed, s.offset, *s.segment_length, d.points, quiet);
        camcore::describe_polyline(v, closed, s.offset, rec);
    } else if (e.type == "LINE") {
        const Point end{tag_number(e.tags, 11), tag_number(e.tags, 21)};
        if (!finite(at) || !finite(end)) return false;
        rec.start = at + s.offset;
        rec.end = end + s.offset;
        camcore::add_line_points(rec.start, rec.end, *s.segment_length, d.points);
        rec.start_step = rec.end_step = camcore::distance(rec.start, rec.end);
    } else if (e.type == "ARC" || e.type == "CIRCLE") {
        const double radius = tag_number(e.tags, 40);
        if (!finite(at) || !std::isfinite(radius)) return false;
        Point center = at;
        const bool mirrored = mirrored_plane(e.tags);
        if (mirrored) center.x = -center.x;
        center = center + s.offset;
        rec.radius = radius;
        if (e.type == "CIRCLE") {
            camcore::add_circle_points(center, radius, *s.segment_length, d.points);
            rec.shape = camcore::EntityShape::Closed;
        } else {
            const double a0 = tag_number(e.tags, 50), a1 = tag_number(e.tags, 51);
            if (!std::isfinite(a0) || !std::isfinite(a1)) return false;
            camcore::add_arc_entity_points(center, radius, a0, a1, mirrored, *s.segment_length, d.points);
            const auto ends = camcore::arc_entity_ends(center, radius, a0, a1, mirrored);
            rec.start = ends.first;
            rec.end = ends.second;
        }
    } else if (e.type == "POINT") {
        if (!finite(at)) return false;
        d.points.push_back(at + s.offset);
        rec.shape = camcore::EntityShape::Point;
        rec.start = rec.end = d.points.back();
    } else {
        return true;  // not a contour entity
    }
    rec.last = d.points.size();
    d.entities.push_back(std::move(rec));
    return true;
}

// The settings a drawing target runs with: those written in the input, else a segment length
// of a thousandth of the drawing's extent (a few thousand points per entity) and a tolerance
// of one segment.
inline Settings drawing_settings(const std::vector<DxfEntity>& entities, Settings s) {
    if (!s.segment_length) s.segment_length = drawing_extent(entities) / 1000;
    if (!s.tolerance) s.tolerance = *s.segment_length;
    return s;
}

}  // namespace fuzz
