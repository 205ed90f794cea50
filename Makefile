# Newcomer entry points: `make run` and `make test` (see README.md).
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR     ?= OFF
PREFIX     ?= $(HOME)/.local/opt/moye_ocr
CMAKE_ARGS ?=

JOBS       ?= $(shell nproc)

.PHONY: all deps configure build run test test-asan test-wayland check-sources bench install clean format format-check

all: build

deps:
	@scripts/install-deps.sh $(BUILD)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	    -DMOYE_WERROR=$(WERROR) -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

run: build
	$(BUILD)/moye

test: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j $(JOBS)

# The unit tests of the logic libraries under AddressSanitizer and UBSan.
ASAN_TESTS := platform_test text_test translate_test app_test launcher_test ocr_test net_test view_test speech_test \
	update_test vertical_test intake_test engine_stages_test keystore_module_test
test-asan: deps
	@cmake --preset asan -DMOYE_WERROR=$(WERROR) -DMOYE_BENCHMARKS=OFF >/dev/null
	@cmake --build build-asan --target $(ASAN_TESTS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	    ctest --test-dir build-asan -L unit -E 'layer_check|product_only' \
	    --output-on-failure --timeout 600 -j $(JOBS)

# Capture, the capture command and the clipboard monitor in a headless Wayland session
# (sway and the desktop portal); its packages come with their own install step.
test-wayland:
	@scripts/install-packages.sh scripts/wayland-packages.txt
	@$(MAKE) --no-print-directory build
	@cmake --build $(BUILD) --target wl_pointer
	tests/smoke/wayland_smoke.sh $(BUILD)/bin/moye_ocr $(BUILD)/bin/wl_pointer

# Every source compiled on its own (no unity batches, no precompiled header, only its
# library's include paths), then the complexity check of .clang-tidy.
check-sources: deps
	@scripts/check-sources.sh build-check $(WERROR) $(abspath $(BUILD))/deps

bench: build
	@scripts/fetch-corpus-documents.sh $(BUILD)
	@cmake --build $(BUILD) --target benches
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) build-check
