#!/usr/bin/env bash
# Runs page_test.mjs in headless Chromium on the page the build made (PAGE), against the batch tool and
# a native program of the run loop (LOOP); installs playwright-core from npm into BUILD_DIR for it
# (scripts/web.sh --test-deps). The screenshots it takes stay in BUILD_DIR/screens for a person to
# look at.
# Usage: run.sh SOURCE_DIR BUILD_DIR PAGE BATCH LOOP CHROMIUM
set -euo pipefail
source_dir=$1
build_dir=$2
page=$3
batch=$4
loop=$5
export CHROMIUM=$6
"$source_dir/scripts/web.sh" --test-deps "$build_dir"
screens=$build_dir/screens
rm -rf "$screens"
mkdir -p "$screens"
NODE_PATH=$build_dir/node_modules node "$source_dir/tests/web/page_test.mjs" "$page" "$batch" "$loop" "$screens"
