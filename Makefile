# The two commands: `make run` and `make test`. Both do all set-up first (Debian packages,
# npm packages, front-end export, native build), so they work on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bench fuzz setup packages web-deps web native e2e clean

run: setup web native
	bash scripts/run.sh $(BUILD_DIR)

test: setup web native
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j$(JOBS)
	@if [ -f web/package.json ]; then cd web && npm run lint && npm test; fi
	@if [ -f e2e/package.json ]; then $(MAKE) --no-print-directory e2e; fi

bench: setup web native
	bash scripts/bench.sh $(BUILD_DIR)

# The libFuzzer targets (clang with address and undefined-behaviour sanitizers), each run for
# FUZZ_SECONDS from seed inputs. Not part of `make test`.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_MODULES = src/base;src/file_system;src/shell;src/drop_journal;src/data_backup;src/perf_diag;src/tray_assets;src/backup_archive
fuzz: packages
	@cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DOMBRELUTE_FUZZ=ON "-DOMBRELUTE_ONLY=$(FUZZ_MODULES)" > $(FUZZ_DIR).configure.log 2>&1 || (cat $(FUZZ_DIR).configure.log; exit 1)
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target archive_reader_fuzz manifest_fuzz archive_fuzz_seeds
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target drop_journal_fuzz page_path_fuzz
	@cmake --build $(FUZZ_DIR) -j$(JOBS) --target command_body_fuzz webkit_drag_data_fuzz
	bash scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

setup: packages web-deps

packages:
	@bash scripts/install-packages.sh

# npm ci runs again only when the lock file is newer than the last install.
web-deps:
	@bash scripts/npm-install.sh web
	@if [ -f e2e/package.json ]; then bash scripts/npm-install.sh e2e; fi

# The static export in web/out; the native build packages it into the program.
web:
	@if [ -f web/package.json ]; then bash scripts/web-export.sh; fi

native:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD_DIR).configure.log 2>&1 || (cat $(BUILD_DIR).configure.log; exit 1)
	@cmake --build $(BUILD_DIR) -j$(JOBS)

e2e:
	bash scripts/e2e.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) web/out web/.next
