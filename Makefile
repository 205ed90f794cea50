# Newcomer entry points: `make run` and `make test` (see README.md).
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR     ?= OFF
PREFIX     ?= $(HOME)/.local/opt/moye_ocr
CMAKE_ARGS ?=

.PHONY: all deps configure build run test bench install clean format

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
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300

bench: build
	@for b in $(BUILD)/bench/*_bench; do [ -x "$$b" ] && "$$b" || exit 1; done

install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)
