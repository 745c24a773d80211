/* Preloaded into the program by tests: every name look-up through getaddrinfo is written to the
 * file named by TULVITV_RESOLVE_LOG, one name a line, and only loopback names are looked up at
 * all: any other name fails here, so that a test run never sends a query off the machine. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int (*gai_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static int loopback(const char* node) {
  return node == NULL || strcmp(node, "localhost") == 0 || strncmp(node, "127.", 4) == 0 ||
         strcmp(node, "::1") == 0 || strcmp(node, "[::1]") == 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** res) {
  const char* path = getenv("TULVITV_RESOLVE_LOG");
  if (path) {
    pthread_mutex_lock(&lock);
    FILE* f = fopen(path, "a");
    if (f) {
      fprintf(f, "%s\n", node ? node : "(null)");
      fclose(f);
    }
    pthread_mutex_unlock(&lock);
  }
  if (!loopback(node)) return EAI_NONAME;
  gai_fn real = (gai_fn)dlsym(RTLD_NEXT, "getaddrinfo");
  return real ? real(node, service, hints, res) : EAI_FAIL;
}
