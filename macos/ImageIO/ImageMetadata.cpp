/*
 * Flattens an XMP packet into a map from prefixed names to text. make parses the packet with
 * libxml2, walk copies attributes and elements without child elements into the map, and the
 * document is freed before the result is built. Lookups then use the map alone.
 */
#include "ImageIO/ImageMetadata.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace cg {

namespace {

std::string nameOf(const xmlNs* ns, const xmlChar* local) {
    std::string name;
    if (ns && ns->prefix) {
        name = reinterpret_cast<const char*>(ns->prefix);
        name += ':';
    }
    return name + reinterpret_cast<const char*>(local);
}

// Compares the prefix as written, not the namespace URI. Names without a prefix and the rdf and x
// wrappers give no tag themselves, though walk still descends into such elements.
bool skipped(const xmlNs* ns) {
    return !ns || !ns->prefix || xmlStrEqual(ns->prefix, BAD_CAST "rdf") || xmlStrEqual(ns->prefix, BAD_CAST "x");
}

void walk(const xmlNode* node, std::map<std::string, std::string, std::less<>>& tags, int depth) {
    // Bounds the recursion; siblings are handled by the loop and cost no depth.
    if (depth > 64)
        return;
    for (const xmlNode* n = node; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlAttr* a = n->properties; a; a = a->next) {
            if (skipped(a->ns))
                continue;
            xmlChar* v = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
            // emplace keeps the first value when a name occurs again. The text is copied into the
            // map, so libxml2's string can be freed right after.
            tags.emplace(nameOf(a->ns, a->name), v ? reinterpret_cast<const char*>(v) : "");
            xmlFree(v);
        }
        bool simple = true;
        for (const xmlNode* c = n->children; c; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                simple = false;
        // A property that wraps an rdf:Alt or rdf:Seq is not simple, and its rdf:li items are
        // skipped by prefix, so plain list text yields no tag.
        if (simple && !skipped(n->ns)) {
            xmlChar* v = xmlNodeGetContent(n);
            tags.emplace(nameOf(n->ns, n->name), v ? reinterpret_cast<const char*>(v) : "");
            xmlFree(v);
        }
        walk(n->children, tags, depth + 1);
    }
}

} // namespace

std::shared_ptr<const ImageMetadata> ImageMetadata::make(std::string_view xmp) {
    // The 16 MiB cap also keeps the size within the int that xmlReadMemory takes.
    if (xmp.empty() || xmp.size() > (16u << 20))
        return nullptr;
    // No entity substitution, no DTD loading, no network: the packet comes from a file anyone
    // could have made.
    xmlDoc* doc = xmlReadMemory(xmp.data(), int(xmp.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return nullptr;
    std::map<std::string, std::string, std::less<>> tags;
    walk(xmlDocGetRootElement(doc), tags, 0);
    xmlFreeDoc(doc);
    return std::make_shared<const ImageMetadata>(std::move(tags));
}

std::optional<std::string> ImageMetadata::copyStringValue(std::string_view path) const {
    if (auto it = tags_.find(path); it != tags_.end())
        return it->second;
    return std::nullopt;
}

} // namespace cg
