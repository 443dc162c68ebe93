#pragma once
// Shrinks the images of a content view's layered system icon to what the largest render
// needs, in place, before each draw. Icons hand over images far larger than any tile picture;
// once compacted, later calls only walk the objects.

namespace objc { class Object; }

namespace corvane {

// `limit`: pixels on the longer side that the largest render can use. Missing classes,
// methods, properties or pictures leave the objects concerned as they were.
void compactIconLayers(objc::Object& view, long limit);

} // namespace corvane
