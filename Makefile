# Two commands a newcomer needs: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test build bootstrap bench fuzz clean

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	cd $(BUILD)/data && ../corvale

SECONDS ?= 30

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	JOBS=$(JOBS) bash scripts/test-sanitized build-asan
	JOBS=$(JOBS) bash scripts/fuzz 30 build-fuzz

bench: build
	JOBS=$(JOBS) bash bench/run $(BUILD)

fuzz: bootstrap
	JOBS=$(JOBS) bash scripts/fuzz $(SECONDS) build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-fuzz
