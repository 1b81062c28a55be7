#pragma once
// The shell's extensions. Each handles its page-side operations "plugin:<name>|<operation>".

#include <memory>
#include <string>

#include "file_system/file_system.h"
#include "shell/app.h"

namespace shell {

// "global-shortcut": register, unregister and is_registered {shortcut}. A press is delivered as
// the application event "shell://global-shortcut" {shortcut, state: "Pressed"|"Released"} to the
// window that registered it. A second registration of an accelerator that is taken fails quietly
// (answers null, grabs nothing); unregistering touches only the caller's own registrations.
std::shared_ptr<Extension> global_shortcut_extension();

// "single-instance": the first process owns the instance; a later launch tells it (its
// arguments and working folder reach `on_second_launch` on the main thread) and exits with 0. A
// launch that cannot tell a running instance (it holds the lock but does not answer) exits with 1
// and a message on standard error instead of running beside it.
using SecondInstanceHandler =
    std::function<void(const AppHandle&, std::vector<std::string> args, std::string cwd)>;
std::shared_ptr<Extension> single_instance_extension(SecondInstanceHandler on_second_launch);

// "opener": open_url {url}: opens the address with the system's default handler when the whole
// address matches the configuration's open pattern; otherwise fails.
std::shared_ptr<Extension> opener_extension();

// "autostart": enable, disable, is_enabled, through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<app_name>.desktop (~/.config when unset or not absolute), written
// through `file_system`.
std::shared_ptr<Extension> autostart_extension(std::string app_name,
                                               file_system::FileSystem& file_system = file_system::real_file_system());

// A path quoted for the Exec key of a desktop entry: in double quotes, with '"', '`', '$' and '\'
// escaped and '%' doubled (a lone '%' starts a field code).
std::string desktop_exec_quoted(const std::string& path);

}  // namespace shell
