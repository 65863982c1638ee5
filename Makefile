# Two commands a newcomer needs: `make play` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: play test build bootstrap bench fuzz clean install package web web-serve

bootstrap:
	@bash scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

play: build
	$(BUILD)/corvale

SECONDS ?= 30

# `make web`: the game as a page in WEB_BUILD (only what the page loads: index.html, sw.js,
# the manifest and the game's files named by their digests; the build's own files in
# BUILD/web-build), its libraries built once per machine from Debian's sources
# (scripts/bootstrap-web). `make web-serve` serves it with corvale-server, the page and its
# duels, on 127.0.0.1 (LISTEN=:: for every address; PORT, default 8642).
WEB_BUILD ?= build-web
PORT ?= 8642
LISTEN ?= 127.0.0.1
web: bootstrap
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@JOBS=$(JOBS) bash scripts/build-web $(BUILD) $(WEB_BUILD)

web-serve: web
	@cmake --build $(BUILD) --target corvale-server -j $(JOBS)
	$(BUILD)/corvale-server --listen $(LISTEN) --port $(PORT) --web $(WEB_BUILD)

# `make install PREFIX=/usr/local` (DESTDIR=/staging honoured): the program in PREFIX/games, its
# data in PREFIX/share/games/corvale, the desktop entry, icons, metainfo and manual page.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# `make package`: BUILD/corvale_VERSION_ARCH.deb and BUILD/corvale-server_VERSION_ARCH.deb,
# for /usr.
package: build
	cmake --build $(BUILD) --target package

# `make test`: the ordinary suite in BUILD (the end-to-end scripts one at a time under ctest's
# resource lock "e2e", the unit tests beside them) and meanwhile, at a lower priority so that the
# scripts' real-time waits keep their pace, the sanitized build and its suite in build-asan/
# (scripts/test-sanitized; its output is kept in build-asan/test-sanitized.log and shown when it
# is over). The two share no file. The ordinary suite's log is kept in BUILD/ctest.log and its
# failures are shown again last (scripts/failed-tests), where the end of the output is read.
# Then every fuzz target for 30 s in build-fuzz/.
test: build
	@mkdir -p build-asan; \
	JOBS=$(JOBS) nice -n 10 bash scripts/test-sanitized build-asan \
	    >build-asan/test-sanitized.log 2>&1 & sanitized=$$!; \
	(cd $(BUILD) && { ctest --output-on-failure -j $(JOBS); echo $$? >ctest.rc; }) 2>&1 | \
	    tee $(BUILD)/ctest.log; ordinary=$$(cat $(BUILD)/ctest.rc); \
	wait $$sanitized; asan=$$?; \
	cat build-asan/test-sanitized.log; \
	[ $$ordinary = 0 ] || { echo "make test: the ordinary suite's failures again:"; \
	    bash scripts/failed-tests $(BUILD)/ctest.log; }; \
	echo "make test: ordinary suite exit $$ordinary, sanitized suite exit $$asan"; \
	[ $$ordinary = 0 ] && [ $$asan = 0 ]
	JOBS=$(JOBS) bash scripts/fuzz 30 build-fuzz

bench: build
	JOBS=$(JOBS) bash bench/run $(BUILD)

fuzz: bootstrap
	JOBS=$(JOBS) bash scripts/fuzz $(SECONDS) build-fuzz

clean:
	rm -rf $(BUILD) build-asan build-fuzz $(WEB_BUILD)
