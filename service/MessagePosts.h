#pragma once

#include <functional>

namespace Service::MessagePosts
{

/**
    The one way a thread of ours that may answer late (a folder's walk, a file's read) reaches the
    message thread. The post is made only while something of ours that takes such answers is
    alive (a Holder): once the last one has gone, the message manager may be torn down at any
    moment (a host unloading the module, the Standalone quitting), and a post into it would race
    its deletion. Holding a lock across the post and across the last holder's end makes the two
    exclusive: a late answer then does nothing.

    False when nothing was posted (no holder, or the message manager had gone).
*/
bool post (std::function<void()> call);

/** Keeps posts going while it lives. Made and destroyed on the message thread, before the
    message manager goes (an instance, a preset manager). */
class Holder
{
public:
    Holder();
    ~Holder();

    Holder (const Holder&) = delete;
    Holder& operator= (const Holder&) = delete;
};

} // namespace Service::MessagePosts
