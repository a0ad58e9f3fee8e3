// vevsaver --watch: plays a movie, or the movie a manifest describes, and plays it again from its
// first frame whenever the file (or any file the manifest names) changes.
#pragma once
#include <string>
#include <vector>

// Runs `self playArgs... MOVIE` as a child for each good version of target; a version that does
// not build or read is reported on standard error while the last good one keeps playing. Ends
// when the child ends by itself (the user closed it), answering its status, or on SIGINT/SIGTERM.
int RunWatch(const std::string& self, const std::string& target, const std::vector<std::string>& playArgs);

// One rebuild: builds the manifest target (into tempMovie) or checks the movie target; on success
// *movie is the file to play. *files gets what to watch; 1, or 0 with the reason in *error.
int PrepareWatched(const std::string& target, const std::string& tempMovie, std::string* movie,
                   std::vector<std::string>* files, std::string* error);
