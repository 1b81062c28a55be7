set(data_backup_bench_DEPS data_backup)
set(shell_command_bench_DEPS shell_headless)
set(backup_archive_bench_DEPS backup_archive)
# The thumbnail benchmarks write progressive JPEGs with scan scripts of their own.
find_package(JPEG REQUIRED)
set(tray_assets_bench_DEPS app shell_headless tray_assets JPEG::JPEG)
set(json_parse_bench_DEPS shell_json)
