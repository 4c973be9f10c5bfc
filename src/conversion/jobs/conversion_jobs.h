// The registries of running conversions: job id to the job's shared cancel flag.
#pragma once

#include <string>

#include "src/conversion/outcome.h"
#include "src/lib/managed_states.h"

namespace zarvo {

inline constexpr const char* kOfficeJobExists = "Conversion job already exists";
inline constexpr const char* kHtmlJobExists = "HTML job already exists";

// Registers the id with a new flag (false) and answers it; a registered id answers the registry's
// duplicate text and leaves the running job alone; a poisoned lock answers its text.
Outcome<CancelFlag> register_conversion_job(OfficeJobs& jobs, const std::string& job_id);
Outcome<CancelFlag> register_conversion_job(HtmlJobs& jobs, const std::string& job_id);

// Removes the id (an absent id changes nothing); a poisoned lock answers its text.
Status remove_conversion_job(JobRegistry& jobs, const std::string& job_id);

// Sets the flag of a registered id; does nothing for an unknown id or a poisoned lock.
void cancel_conversion_job(const std::string& job_id, JobRegistry& jobs);

}  // namespace zarvo
