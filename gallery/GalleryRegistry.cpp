/*
 * Holds the one page list, created on the first call so that registrations in other files' static
 * initialisers can fill it in any order.
 */
#include "gallery/GalleryRegistry.h"

namespace gallery
{
std::vector<Page>& pages()
{
    static std::vector<Page> registered;
    return registered;
}
} // namespace gallery
