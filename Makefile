# The two commands a user needs: `make run` and `make test`. Both set up what is missing first.
BUILD ?= build

.PHONY: setup ui host run test bench package format clean

setup:
	@bash scripts/setup.sh

ui: setup
	@npm run --silent build

host: ui
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRO_AUTOMATION=ON >/dev/null
	@cmake --build $(BUILD)

run: host
	@bash scripts/run.sh $(BUILD)/kestro

test: host
	@bash scripts/test.sh $(BUILD)

package: host
	@cd $(BUILD) && cpack -G DEB

bench: host
	@bash scripts/bench.sh $(BUILD)

format: setup
	@npx prettier --write . >/dev/null
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) dist test-output
