#pragma once

// A file the service has accepted from an upload. It carries nothing.
class ApiFileRecord {};
