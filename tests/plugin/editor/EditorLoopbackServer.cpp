// The editor's online tests talk to the same loopback stand-in of the community service as the
// service tests; its source is built into this test program too.
#include "service/community/LoopbackServer.cpp"
