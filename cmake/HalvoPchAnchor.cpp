// The one source of the target that builds the executables' precompiled header.
