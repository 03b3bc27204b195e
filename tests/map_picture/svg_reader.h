// Reading the pictures back in the tests: the SVG parsed by libxml2 (so a document that is not
// well-formed XML fails the test), its elements in document order with their attributes and text,
// and the geometry the tests ask about (a polygon's centre, the viewBox).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace picture_test {

struct Point {
    double x = 0;
    double y = 0;
};

struct SvgElement {
    std::string name;
    std::map<std::string, std::string> attrs;
    std::string text; // the text content, UTF-8

    bool has_class(const std::string& word) const;
    std::string attr(const std::string& key) const; // "" when absent
    double number(const std::string& key) const;
    std::vector<Point> points() const; // a polygon's
    Point centre() const;              // the mean of a polygon's points
};

struct SvgDocument {
    bool well_formed = false;
    std::string errors; // libxml2's messages
    std::string root;   // the root element's name
    double view_width = 0;
    double view_height = 0;
    std::vector<SvgElement> elements;

    std::vector<const SvgElement*> with_class(const std::string& word) const;
    std::vector<const SvgElement*> named(const std::string& name) const;
};

SvgDocument read_svg(const std::string& text);

} // namespace picture_test
