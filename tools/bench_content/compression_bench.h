// The compression run's benchmark mode of bench_content.
#pragma once

#include <filesystem>

/// Runs the compression benchmark in `work` (the source is made there once); 0 on success.
int CompressionBench(const std::filesystem::path& work);
