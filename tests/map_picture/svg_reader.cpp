/*
 * Parses an SVG with libxml2 into a flat list of elements, parents before children, and answers
 * the tests' questions from that list. read_svg gathers the parser's messages, has walk copy the
 * tree and then frees it, so the result holds nothing of libxml2's memory. Attributes stay strings
 * until a number or a point list is asked for. The searches return pointers into the document's
 * own elements, valid while it lives and the list is unchanged.
 */
#include "tests/map_picture/svg_reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace picture_test {

namespace {

// Appends, since libxml2 may hand over one message in several calls. A piece longer than 511 bytes
// is cut.
void collect_error(void* context, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *static_cast<std::string*>(context) += text;
}

// Takes over s and frees it; null gives an empty string.
std::string xml_string(xmlChar* s) {
    std::string text = s ? reinterpret_cast<const char*>(s) : "";
    if (s) xmlFree(s);
    return text;
}

// Siblings by the loop, children by recursion.
void walk(xmlNode* node, std::vector<SvgElement>& out) {
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        SvgElement e;
        e.name = reinterpret_cast<const char*>(node->name);
        for (xmlAttr* a = node->properties; a; a = a->next) {
            const std::string key = reinterpret_cast<const char*>(a->name);
            e.attrs[key] = xml_string(xmlNodeListGetString(node->doc, a->children, 1));
        }
        // This includes the text of all descendants, so a group has its children's text as well.
        e.text = xml_string(xmlNodeGetContent(node));
        out.push_back(std::move(e));
        walk(node->children, out);
    }
}

} // namespace

// Whole words count: "text" doesn't match a class "text-box".
bool SvgElement::has_class(const std::string& word) const {
    std::istringstream words(attr("class"));
    for (std::string w; words >> w;)
        if (w == word) return true;
    return false;
}

std::string SvgElement::attr(const std::string& key) const {
    const auto it = attrs.find(key);
    return it == attrs.end() ? "" : it->second;
}

// An absent attribute gives 0, and a unit after the number is ignored.
double SvgElement::number(const std::string& key) const {
    return std::strtod(attr(key).c_str(), nullptr);
}

std::vector<Point> SvgElement::points() const {
    std::vector<Point> found;
    // "0,1 2,3" and "0 1 2 3" both give two points.
    std::string list = attr("points");
    for (char& ch : list)
        if (ch == ',') ch = ' ';
    std::istringstream in(list);
    for (Point p; in >> p.x >> p.y;) found.push_back(p);
    return found;
}

Point SvgElement::centre() const {
    const std::vector<Point> all = points();
    Point c;
    for (const Point& p : all) c.x += p.x / double(all.size()), c.y += p.y / double(all.size());
    return c;
}

std::vector<const SvgElement*> SvgDocument::with_class(const std::string& word) const {
    std::vector<const SvgElement*> found;
    for (const SvgElement& e : elements)
        if (e.has_class(word)) found.push_back(&e);
    return found;
}

std::vector<const SvgElement*> SvgDocument::named(const std::string& name) const {
    std::vector<const SvgElement*> found;
    for (const SvgElement& e : elements)
        if (e.name == name) found.push_back(&e);
    return found;
}

SvgDocument read_svg(const std::string& text) {
    SvgDocument doc;
    xmlSetGenericErrorFunc(&doc.errors, collect_error);
    xmlDoc* xml =
        xmlReadMemory(text.data(), int(text.size()), "picture.svg", "UTF-8", XML_PARSE_NONET);
    // The handler is global and points at this call's document, so it is taken back before the
    // return.
    xmlSetGenericErrorFunc(nullptr, nullptr);
    if (!xml) return doc;
    // A mere warning counts as a failure too.
    doc.well_formed = doc.errors.empty();
    walk(xmlDocGetRootElement(xml), doc.elements);
    xmlFreeDoc(xml);
    if (!doc.elements.empty()) {
        doc.root = doc.elements.front().name;
        std::istringstream box(doc.elements.front().attr("viewBox"));
        double x = 0, y = 0;
        box >> x >> y >> doc.view_width >> doc.view_height;
    }
    return doc;
}

} // namespace picture_test
