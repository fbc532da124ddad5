#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <limits>

/**
    Checks a binary ValueTree (the form juce::ValueTree::writeToStream writes) before
    juce::ValueTree::readFromData sees it.

    JUCE's reader trusts its input: it recurses without a depth limit (deep nesting overflows the
    stack), reserves storage for whatever child count it reads and sets properties one by one with
    a linear search (huge counts spin for minutes), and silently accepts data whose structure a bit
    flip has broken. Every binary tree read from outside the process (host state, preset files)
    goes through read() here: the bytes are walked once, without recursion deeper than the limit,
    and only a blob whose every count, size and string fits the bytes is handed to JUCE.

    The walk mirrors JUCE 7's format exactly:
      tree  := type (UTF-8, NUL-terminated, not empty)
               compressedInt numProperties, { name (UTF-8, NUL-terminated, not empty), var }
               compressedInt numChildren,   { tree }
      var   := compressedInt numBytes (0 = void), then marker byte and numBytes - 1 payload bytes:
               1 int32, 2 true, 3 false, 4 double, 5 string (UTF-8 with its NUL),
               6 int64, 7 array (compressedInt count, { var }), 8 binary, 9 undefined
      compressedInt := byte n|sign (n <= 4), then n little-endian magnitude bytes
    Anything else (an unknown marker, a size that disagrees with its marker, a negative count,
    invalid UTF-8) is refused: no JUCE writer produces it.
*/
namespace Service::BinaryTreeGuard
{

struct Rules
{
    /** Deepest nesting of trees and array values together; the root tree is depth 1. */
    int maxDepth = 32;
    /** Most properties one tree may carry: JUCE adds each with a linear search. Ours carry at
        most about twenty. */
    int maxPropertiesPerTree = 64;
    /** Most children one tree may have. JUCE builds every child before a reader can cut what a
        format allows, so a format with known counts says so here. */
    int maxChildrenPerTree = std::numeric_limits<int>::max();
    /** Most trees, properties and array elements in the whole blob (memory and time the reader
        spends). Our largest presets (100 lanes of 128 anchors, each with a gesture) hold about
        120000; at this limit JUCE reads any accepted tree in a few tens of milliseconds. */
    int maxElements = 150000;
    /** Most distinct type and property names in the whole blob. Each new name enters JUCE's
        global string pool (a sorted array: every insertion moves the names behind it) and stays
        there for the life of the process; our formats use a few dozen. */
    int maxDistinctNames = 256;
    /** Longest text value in bytes; 0 allows any. Every text is checked and copied byte by byte,
        so a format whose texts are short says so here. */
    size_t maxTextBytes = 0;
    /** When valid, the root's type must equal it. */
    juce::Identifier expectedRootType;
    /** True: the tree must fill the block exactly. False: more data may follow (several trees in
        one block); bytesUsed tells where the next begins. */
    bool requireWholeBlock = true;
};

struct CheckResult
{
    bool ok = false;
    /** Bytes the tree occupies from the start of the block; valid when ok. */
    size_t bytesUsed = 0;
    /** Why the blob was refused; empty when ok. */
    juce::String error;
};

struct ReadResult
{
    /** Invalid when the blob was refused. */
    juce::ValueTree tree;
    size_t bytesUsed = 0;
    juce::String error;

    bool ok() const { return tree.isValid(); }
};

/** Walks the structure only; allocates nothing in proportion to the counts it reads. */
CheckResult check (const void* data, size_t size, const Rules& rules = {});

bool isWellFormed (const void* data, size_t size, const Rules& rules = {});

/** check(), then juce::ValueTree::readFromData over exactly the checked bytes. */
ReadResult read (const void* data, size_t size, const Rules& rules = {});

} // namespace Service::BinaryTreeGuard
