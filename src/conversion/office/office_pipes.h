// Sockets that a killed office suite leaves behind.
#pragma once

#include <string>
#include <vector>

namespace zarvo {

// The office suite keeps its pipes as sockets named "OSL_PIPE_" + user id + "_" + pipe name in
// /tmp (or /var/tmp): one for its single-instance hand-over, named after an MD5 digest of the user
// installation's URL (each byte in hexadecimal without a leading zero), and one per --accept pipe. A suite that ends normally removes them; one that
// was killed cannot. Removes the sockets of this profile URL and of these pipe names, if present
// and owned by this user.
void remove_office_pipes(const std::string& profile_url, const std::vector<std::string>& pipe_names = {});

// The single-instance pipe name the office suite uses for this user installation URL.
std::string office_instance_pipe_name(const std::string& profile_url);

}  // namespace zarvo
