#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Service
{

/** One item of a community listing. */
struct CommunityPreset
{
    juce::String slug;
    juce::String title;
    juce::String description;
    juce::StringArray tags;
    juce::String author;
    juce::String type;           // "preset" (plug-in preset) or "curve" (transfer function)
    juce::int64 fileSize = 0;
    int downloadCount = 0;
    juce::String createdAt;      // ISO 8601 as the service sends it
    juce::String updatedAt;
    juce::String status = "active";
};

struct CommunityListResult
{
    std::vector<CommunityPreset> presets;
    int httpStatus = 0;
    juce::String error;
    int errorKind = 0;
    /** Of a walk over all pages: the newest update time the service had when the walk began
        (the query's `since` when nothing was listed). Empty for a single page. */
    juce::String listedAsOf;
};

struct DeviceAuthStartResult
{
    juce::String deviceCode;
    juce::String userCode;
    juce::String verificationUrl;
    int expiresIn = 0;
    int intervalSeconds = 5;
    int httpStatus = 0;
    juce::String error;
};

enum DeviceAuthPollStatus : int
{
    deviceAuthPending = 0,
    deviceAuthApproved = 1,
    deviceAuthExpired = 2,
    deviceAuthDenied = 3,
    deviceAuthError = 4
};

struct DeviceAuthPollResult
{
    int status = deviceAuthError;
    juce::String accessToken;
    juce::String refreshToken;
    int accessExpiresIn = 0;
    int httpStatus = 0;
    juce::String error;
};

struct CommunityDownloadResult
{
    juce::File file;             // set only on success
    int httpStatus = 0;
    juce::String error;
    int errorKind = 0;
};

struct CommunityFetchResult
{
    juce::MemoryBlock data;
    int httpStatus = 0;
    juce::String error;
    int errorKind = 0;
};

struct CommunityUploadResult
{
    juce::String slug;
    int httpStatus = 0;
    juce::String error;
    int errorKind = 0;
};

struct ProfileResult
{
    juce::String handle;
    int httpStatus = 0;
    juce::String error;
};

} // namespace Service
